// The page's side of the browser build, linked into oboro.js ahead of the
// program (--pre-js), so it sees Emscripten's file system. The page itself
// (page-loader.js, in index.html) fetches the files and decides who owns the
// store; this part puts them into the file system.
//
// - The game's files (/resources, /fonts) come in the page's downloads:
//   the first before the program starts, the others as they land.
// - The data folder (/data) is kept in IndexedDB: it is read back before the
//   program starts, once this tab owns the store, and the program asks for
//   it to be written out after every file it writes (oboroPersist, from the
//   engine's file writes), so a reload continues where the reader was. Each
//   pass writes only the files this tab changed since it read the store
//   (IndexedDB's copy and this one agree on every other file's time), and
//   only one tab at a time owns the store, so no older copy is ever written
//   over a newer one. Without IndexedDB, or with the storage refused, the
//   folder lives in memory and the page says that progress is not kept.
// - Links open in a new tab; a share goes to the browser's share sheet where
//   there is one.
// - The sound starts at the first tap or key: browsers let a page's audio
//   start only inside such an event (a touchend, not the touchstart SDL
//   listens to), so the page resumes SDL's audio context itself. While
//   nothing sounds the game suspends the context (no audio callback runs)
//   and resumes it for the next sound.
// - The game's log lines (standard error) go to the console as they are.

// The program's name titles its window, which is the page here: the game's name.
Module['thisProgram'] = '朧灯綺譚';
// The GPU renderer: the browser's WebGL draws at the screen's own pixel
// density (the software renderer's picture would fill only part of a
// high-density canvas) and takes the blending off the processor.
Module['arguments'] = Module['arguments'] || ['--data-dir', '/data', '--hardware'];
Module['preRun'] = Module['preRun'] || [];

// Whether the data folder goes to IndexedDB.
var oboroStoreKept = false;

function oboroInstallFiles(entry, bytes) {
  entry.files.forEach(function (file) {
    var path = file[0];
    FS.mkdirTree(path.substring(0, path.lastIndexOf('/')));
    // A copy: the download's buffer goes once its files are in.
    FS.writeFile(path, bytes.subarray(file[1], file[1] + file[2]));
  });
}

Module['preRun'].push(function () {
  if (!Module['oboroFirstFiles']) {
    return;   // a page without downloads of its own
  }
  addRunDependency('oboro-files');
  Module['oboroFirstFiles'].then(function (bytes) {
    oboroInstallFiles(window.oboroSite.packages[0], bytes);
    Module['markFirstInstalled']();
    Module['oboroFileSystemReady'](oboroInstallFiles);
    removeRunDependency('oboro-files');
  }, function (error) {
    abort('the first download failed: ' + (error && error.message || error));
  });
});

Module['preRun'].push(function () {
  FS.mkdir('/data');
  addRunDependency('oboro-data');
  var owned = Module['oboroStoreOwned'] || Promise.resolve();
  var notKept = Module['oboroStoreNotKept'] || function (why) { console.error('Progress will not be kept: ' + why); };
  owned.then(function () {
    if (typeof indexedDB === 'undefined' || !indexedDB) {
      notKept('missing');
      removeRunDependency('oboro-data');
      return;
    }
    FS.mount(IDBFS, {}, '/data');
    FS.syncfs(true, function (error) {
      if (error) {
        // Storage refused (blocked for the site, or a private window that
        // has none): the folder stays in memory.
        notKept('refused (' + error + ')');
      } else {
        oboroStoreKept = true;
        if (Module['oboroStoreOpened']) {
          Module['oboroStoreOpened']();
        }
      }
      removeRunDependency('oboro-data');
    });
  });
});

// The frames sleep while nothing is due (Application::RunInBrowser); what
// the game must see at once without an event of its own wakes them.
function oboroWakeFrames() {
  if (typeof _oboro_wake_frames === 'function') {
    _oboro_wake_frames();
  }
}

Module['printErr'] = Module['printErr'] || function (text) { console.log(text); };

(function () {
  var scheduled = false;
  var writing = false;
  var again = false;
  var failures = 0;
  var idleWaiters = [];
  function write() {
    scheduled = false;
    if (!oboroStoreKept) {
      idleWaiters.splice(0).forEach(function (resolve) { resolve(); });
      return;
    }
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
    if (!scheduled && oboroStoreKept) {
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
  // Another tab takes the store over: a last pass with everything this one
  // wrote, then nothing more goes to the storage from here; the sound stops.
  Module['oboroReleaseStore'] = function () {
    if (oboroStoreKept && !scheduled) {
      scheduled = true;
      setTimeout(write, 0);
    }
    return Module['oboroStorageIdle']().then(function () {
      oboroStoreKept = false;
      var sdl = Module['SDL2'];
      if (sdl && sdl.audioContext && sdl.audioContext.suspend) {
        sdl.audioContext.suspend();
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
    // Each of these events lets a page start its sound from now on.
    Module['oboroSoundAllowed'] = true;
    var sdl = Module['SDL2'];
    var context = sdl && sdl.audioContext;
    if (!context) {
      return;
    }
    if (!context.oboroWatched) {
      // The game notices the sound running in a frame: one is asked for.
      context.oboroWatched = true;
      context.addEventListener('statechange', oboroWakeFrames);
    }
    if (context.state === 'suspended') {
      // Suspended by the game while nothing sounds (engine/audio/
      // BrowserAudio.cpp): it resumes the context itself when a sound plays,
      // which the page's first tap allows from then on.
      if (!Module['oboroSoundAsleep']) {
        context.resume();
      }
      return;
    }
    if (context.state === 'running') {
      events.forEach(function (name) { document.removeEventListener(name, resume, true); });
    }
  }
  events.forEach(function (name) { document.addEventListener(name, resume, true); });
})();
