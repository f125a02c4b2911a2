// The page's side of the browser build, linked into oboro.js ahead of the
// program (--pre-js), so it sees Emscripten's file system.
//
// - The data folder (/data) is kept in IndexedDB: it is read back before the
//   program starts, and the program asks for it to be written out after
//   every file it writes (oboroPersist, from the engine's file writes), so a
//   reload continues where the reader was.
// - Links open in a new tab; a share goes to the browser's share sheet where
//   there is one.
// - The sound starts at the first tap or key: browsers let a page's audio
//   start only inside such an event (a touchend, not the touchstart SDL
//   listens to), so the page resumes SDL's audio context itself.
// - The game's log lines (standard error) go to the console as they are.

// The program's name titles its window, which is the page here: the game's name.
Module['thisProgram'] = '朧灯綺譚';
// The GPU renderer: the browser's WebGL draws at the screen's own pixel
// density (the software renderer's picture would fill only part of a
// high-density canvas) and takes the blending off the processor.
Module['arguments'] = Module['arguments'] || ['--data-dir', '/data', '--hardware'];
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  FS.mkdir('/data');
  FS.mount(IDBFS, {}, '/data');
  addRunDependency('oboro-data');
  FS.syncfs(true, function (error) {
    if (error) {
      console.error('The stored game could not be read from the browser storage: ' + error);
    }
    removeRunDependency('oboro-data');
  });
});

Module['printErr'] = Module['printErr'] || function (text) { console.log(text); };

(function () {
  var scheduled = false;
  var writing = false;
  var again = false;
  var failures = 0;
  var idleWaiters = [];
  function write() {
    scheduled = false;
    if (writing) {
      again = true;
      return;
    }
    writing = true;
    FS.syncfs(false, function (error) {
      writing = false;
      if (error) {
        // A file that went between the listing and the copy (a write of a
        // later frame): the next pass sees the folder as it is now.
        failures += 1;
        if (failures <= 3) {
          again = true;
        } else {
          console.error('The game could not be written to the browser storage: ' + error);
          failures = 0;
        }
      } else {
        failures = 0;
      }
      if (again) {
        again = false;
        write();
      } else {
        idleWaiters.splice(0).forEach(function (resolve) { resolve(); });
      }
    });
  }
  // Called by every file write, inside the frame. The copy starts once the
  // frame's code is done, so a write's temporary file, or the previous
  // generation it keeps, is never caught half-way; the writes of one frame
  // go in one pass, one pass at a time, and a write asked for during a pass
  // starts another right after it, so the last state always gets there.
  Module['oboroPersist'] = function () {
    if (!scheduled) {
      scheduled = true;
      setTimeout(write, 0);
    }
  };
  // Resolves once every write asked for so far is in the storage (tests wait
  // on it before a reload).
  Module['oboroStorageIdle'] = function () {
    return new Promise(function (resolve) {
      if (writing || scheduled) {
        idleWaiters.push(resolve);
      } else {
        resolve();
      }
    });
  };
})();

Module['oboroOpenInNewTab'] = function (url) {
  var opened = window.open(url, '_blank', 'noopener');
  // With noopener the browser answers null even when the tab opened.
  return opened !== undefined ? 1 : 0;
};

Module['oboroShare'] = function (text, url, fileName, type, bytes) {
  if (!navigator.share) {
    return 0;
  }
  var data = { text: text };
  if (url) {
    data.url = url;
  }
  if (bytes && typeof File === 'function') {
    var files = [new File([bytes], fileName || 'picture.png', { type: type })];
    if (!navigator.canShare || navigator.canShare({ files: files })) {
      data.files = files;
    }
  }
  navigator.share(data).catch(function (error) {
    if (error && error.name !== 'AbortError') {
      console.error('Sharing failed: ' + error);
    }
  });
  return 1;
};

(function () {
  var events = ['pointerup', 'touchend', 'mousedown', 'keydown', 'click'];
  function resume() {
    var sdl = Module['SDL2'];
    var context = sdl && sdl.audioContext;
    if (!context) {
      return;
    }
    if (context.state === 'suspended') {
      context.resume();
      return;
    }
    if (context.state === 'running') {
      events.forEach(function (name) { document.removeEventListener(name, resume, true); });
    }
  }
  events.forEach(function (name) { document.addEventListener(name, resume, true); });
})();
