// The page's side of the browser build, linked into oboro.js ahead of the
// program (--pre-js), so it sees Emscripten's file system.
//
// - The data folder (/data) is kept in IndexedDB: it is read back before the
//   program starts, and the program asks for it to be written out after
//   every file it writes (oboroPersist, from the engine's file writes), so a
//   reload continues where the reader was.
// - Links open in a new tab; a share goes to the browser's share sheet where
//   there is one.
// - The game's log lines (standard error) go to the console as they are.

// The program's name titles its window, which is the page here: the game's name.
Module['thisProgram'] = '朧灯綺譚';
Module['arguments'] = Module['arguments'] || ['--data-dir', '/data'];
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
  var writing = false;
  var again = false;
  var idleWaiters = [];
  // Writes run one at a time; a write asked for while one runs starts right
  // after it, so the last state always reaches the storage.
  Module['oboroPersist'] = function () {
    if (writing) {
      again = true;
      return;
    }
    writing = true;
    FS.syncfs(false, function (error) {
      writing = false;
      if (error) {
        console.error('The game could not be written to the browser storage: ' + error);
      }
      if (again) {
        again = false;
        Module['oboroPersist']();
      } else {
        idleWaiters.splice(0).forEach(function (resolve) { resolve(); });
      }
    });
  };
  // Resolves once every write asked for so far is in the storage (tests wait
  // on it before a reload).
  Module['oboroStorageIdle'] = function () {
    return new Promise(function (resolve) {
      if (writing) {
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
