// The page's own part, ahead of the program (tools/web/make-site writes it
// into index.html, so it runs with the page's first bytes):
//
// - The downloads. The program (oboro.wasm, compiled while it arrives) and
//   the first download (what the title needs) start at once; the loading
//   screen shows the title's picture and their progress. The chapters'
//   downloads follow one at a time once the game runs, in the chapter
//   list's order; when the game is about to open a chapter whose files are
//   not all here (oboroWantChapter), that chapter's go first and the game
//   shows a small note until they are in (oboroShowWaitNote). Each file
//   lands in the program's file system (page-runtime.js installs it).
// - The store's owner. The stored game (the data folder, in IndexedDB) is
//   kept by one tab at a time (a Web Lock): a second tab says the game is
//   open elsewhere and offers to continue here; then the first tab writes
//   out what it has, lets go and says the game went on in the other, and
//   the second reads the store only after that. Without IndexedDB, or with
//   the site's storage refused, the game plays from memory and says once
//   that progress will not be kept.
// - Offline: every file the page fetches is kept in this build's cache,
//   which the service worker (sw.js) answers from; it also keeps the page
//   itself.
var Module = (function () {
  'use strict';
  var site = window.oboroSite;
  var canvas = document.getElementById('canvas');
  var loading = document.getElementById('loading');
  var statusLine = document.getElementById('status');
  var bar = document.getElementById('progress');
  var waitNote = document.getElementById('wait-note');
  var storeNote = document.getElementById('store-note');
  var cacheName = 'oboro-' + site.version;

  function say(text) {
    console.log(text);
  }

  // --- the loading screen -------------------------------------------------
  var first = site.packages[0];
  var expected = site.program.wasm + first.bytes;
  var received = { wasm: 0, first: 0 };
  function showProgress() {
    var done = Math.min(1, (received.wasm + received.first) / expected);
    bar.style.width = (100 * done).toFixed(1) + '%';
    statusLine.textContent = '読み込み中… ' + Math.floor(100 * done) + '%';
  }
  var loadingShown = true;
  function hideLoading() {
    if (!loadingShown) {
      return;
    }
    loadingShown = false;
    // Two animation frames: the title's first frame is on the canvas.
    requestAnimationFrame(function () {
      requestAnimationFrame(function () {
        loading.style.opacity = '0';
        setTimeout(function () { loading.style.display = 'none'; }, 450);
        afterTitle.splice(0).forEach(function (action) { action(); });
      });
    });
  }
  var afterTitle = [];
  function showLoadingWords(text) {
    loading.style.display = 'flex';
    loading.style.opacity = '1';
    statusLine.textContent = text;
  }

  // --- the cache the service worker answers from ---------------------------
  function keep(url, response) {
    if (!window.caches || !response || !response.ok) {
      return;
    }
    caches.open(cacheName).then(function (cache) { return cache.put(url, response); }).catch(function () {});
  }

  // --- downloads -------------------------------------------------------------
  // Reads a response's body, counting its bytes as they come.
  function readCounting(response, size, onBytes) {
    if (!response.body || !response.body.getReader) {
      return response.arrayBuffer().then(function (buffer) { onBytes(buffer.byteLength); return buffer; });
    }
    var reader = response.body.getReader();
    var data = new Uint8Array(size);
    var length = 0;
    function next() {
      return reader.read().then(function (step) {
        if (step.done) {
          return data.subarray(0, length);
        }
        if (length + step.value.length > data.length) {
          var larger = new Uint8Array(Math.max(data.length * 2, length + step.value.length));
          larger.set(data.subarray(0, length));
          data = larger;
        }
        data.set(step.value, length);
        length += step.value.length;
        onBytes(length);
        return next();
      });
    }
    return next();
  }

  function fetchPackage(entry, onBytes) {
    return fetch(entry.url).then(function (response) {
      if (!response.ok) {
        throw new Error(entry.url + ': HTTP ' + response.status);
      }
      keep(entry.url, response.clone());
      return readCounting(response, entry.bytes, onBytes || function () {});
    }).then(function (bytes) {
      if (bytes.length !== entry.bytes) {
        throw new Error(entry.url + ' has ' + bytes.length + ' bytes, not ' + entry.bytes);
      }
      return bytes;
    });
  }

  var packages = {};
  site.packages.forEach(function (entry) {
    packages[entry.name] = { entry: entry, state: 'waiting', bytes: null };
  });
  var install = null;          // set by page-runtime.js once the file system is there
  var queue = site.packages.slice(1).map(function (entry) { return entry.name; });
  var fetching = null;
  var backgroundStarted = false;
  var retryDelay = 2000;

  function landed(name, bytes) {
    var record = packages[name];
    if (install) {
      install(record.entry, bytes);
      record.state = 'done';
    } else {
      record.bytes = bytes;
      record.state = 'fetched';
    }
  }
  function pump() {
    if (fetching || !backgroundStarted) {
      return;
    }
    while (queue.length && packages[queue[0]].state !== 'waiting') {
      queue.shift();
    }
    if (!queue.length) {
      return;
    }
    var name = queue.shift();
    var record = packages[name];
    record.state = 'fetching';
    fetching = name;
    fetchPackage(record.entry).then(function (bytes) {
      fetching = null;
      retryDelay = 2000;
      landed(name, bytes);
      pump();
    }, function (error) {
      // The network went: the same download again later, first in line.
      fetching = null;
      record.state = 'waiting';
      queue.unshift(name);
      console.error('A download failed (tried again in ' + retryDelay / 1000 + ' s): ' + error.message);
      setTimeout(pump, retryDelay);
      retryDelay = Math.min(60000, retryDelay * 2);
    });
  }

  var firstBytes = fetchPackage(first, function (bytes) {
    received.first = bytes;
    showProgress();
  });
  var wasmResponse = fetch('oboro.wasm');

  // What the program would make first thing, made while the downloads run
  // (the page has nothing else to do then): the canvas's WebGL context,
  // which takes a software WebGL a large part of a second, with the
  // attributes SDL asks for (a canvas keeps its first context, and SDL's
  // request then gets this one) and at SDL's size, and the audio context, which SDL takes
  // from Module.SDL2 when there is one there (it starts suspended, as a
  // page's sound does until the first tap).
  var earlyAudio = null;
  try {
    // The size SDL gives the canvas first (the program's 540 x 960 window
    // at the screen's pixel density): a WebGL canvas resized later makes
    // its drawing buffer again, which costs as much as the context.
    var density = window.devicePixelRatio || 1;
    canvas.width = Math.floor(540 * density);
    canvas.height = Math.floor(960 * density);
    canvas.getContext('webgl', { alpha: false, depth: true, stencil: false, antialias: false,
                                 premultipliedAlpha: true, preserveDrawingBuffer: false,
                                 powerPreference: 'default', failIfMajorPerformanceCaveat: false });
    var AudioContextType = window.AudioContext || window.webkitAudioContext;
    earlyAudio = AudioContextType ? new AudioContextType() : null;
  } catch (error) {
    earlyAudio = null;      // the program makes its own, and says so if it cannot
  }

  function fail(what) {
    showLoadingWords('ゲームを始められませんでした（' + what + '）');
  }

  // --- the store's owner ----------------------------------------------------
  var channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel('oboro-store') : null;
  var letGo = null;            // resolves the held lock
  var owner = false;
  var elsewhere = document.getElementById('elsewhere');
  var elsewhereWords = document.getElementById('elsewhere-words');
  var elsewhereButton = document.getElementById('elsewhere-button');
  function showElsewhere(words, onContinue) {
    elsewhereWords.textContent = words;
    elsewhere.style.display = 'flex';
    elsewhereButton.onclick = onContinue;
  }
  // Resolves once this tab owns the store (or there is no way to share it).
  var storeOwned = new Promise(function (resolve) {
    if (!navigator.locks || !navigator.locks.request) {
      owner = true;
      resolve();
      return;
    }
    function hold(lock) {
      owner = true;
      elsewhere.style.display = 'none';
      resolve();
      return new Promise(function (release) { letGo = release; });
    }
    function takeOver() {
      if (channel) {
        channel.postMessage({ type: 'take-over' });
      }
      elsewhereWords.textContent = 'もう一方のタブを閉じています…';
      elsewhereButton.style.display = 'none';
      navigator.locks.request('oboro-store', hold);
    }
    var asked = false;
    try {
      asked = sessionStorage.getItem('oboro-take-over') === '1';
      sessionStorage.removeItem('oboro-take-over');
    } catch (error) {
    }
    if (asked) {
      takeOver();
      return;
    }
    navigator.locks.request('oboro-store', { ifAvailable: true }, function (lock) {
      if (lock) {
        return hold(lock);
      }
      say('The game is open in another tab');
      showElsewhere('このゲームは別のタブで開いています。', function () {
        elsewhereButton.onclick = null;
        takeOver();
      });
      return undefined;
    });
  });
  if (channel) {
    channel.onmessage = function (event) {
      if (!event.data || event.data.type !== 'take-over' || !owner) {
        return;
      }
      // Another tab goes on: what this one has goes to the store, then it
      // lets go and stops.
      owner = false;
      var done = Module['oboroReleaseStore'] ? Module['oboroReleaseStore']() : Promise.resolve();
      done.then(function () {
        say('The game went on in another tab');
        canvas.style.visibility = 'hidden';
        if (letGo) {
          letGo();
          letGo = null;
        }
        showElsewhere('このゲームは別のタブで続いています。', function () {
          try {
            sessionStorage.setItem('oboro-take-over', '1');
          } catch (error) {
          }
          location.reload();
        });
      });
    };
  }

  var storeSaid = false;
  function storeNotKept(why) {
    if (storeSaid) {
      return;
    }
    storeSaid = true;
    say('Progress will not be kept: the browser storage is ' + why);
    showStoreNote('このブラウザには進み具合を残せません。ページを閉じると、はじめからになります。');
  }
  function showStoreNote(words) {
    storeNote.textContent = words;
    var show = function () {
      storeNote.style.display = 'block';
      setTimeout(function () {
        storeNote.style.opacity = '0';
        setTimeout(function () { storeNote.style.display = 'none'; }, 700);
      }, 7000);
    };
    if (loadingShown) {
      afterTitle.push(show);
    } else {
      show();
    }
  }

  // A private window keeps the store only until it closes. Browsers do not
  // say so, and some take care that a page cannot tell; what gives one
  // away: a quota far below a disk's (the window's storage is in memory),
  // no service worker on a secure page (Firefox's private windows), a
  // private file system refused for a "transient" reason (Safari's). Said
  // once per window (sessionStorage ends with it too).
  var smallestDiskQuota = 120 * 1024 * 1024;
  function privateWindowSign() {
    var signs = [];
    var storage = navigator.storage;
    if (storage && storage.estimate) {
      signs.push(storage.estimate().then(function (estimate) {
        return estimate && estimate.quota > 0 && estimate.quota < smallestDiskQuota
          ? 'a storage quota of ' + Math.round(estimate.quota / 1048576) + ' MB' : null;
      }, function () { return null; }));
    }
    if (window.isSecureContext && !('serviceWorker' in navigator) && 'MozAppearance' in document.documentElement.style) {
      signs.push(Promise.resolve('no service worker'));
    }
    if (storage && storage.getDirectory) {
      signs.push(storage.getDirectory().then(function () { return null; }, function (error) {
        return /transient/i.test(String(error && error.message)) ? 'no private file system' : null;
      }));
    }
    return Promise.all(signs).then(function (found) {
      return found.filter(Boolean)[0] || null;
    });
  }
  function checkPrivateWindow() {
    var said = false;
    try {
      said = sessionStorage.getItem('oboro-private-said') === '1';
    } catch (error) {
    }
    if (said) {
      return;
    }
    privateWindowSign().then(function (sign) {
      if (!sign || storeSaid) {
        return;
      }
      storeSaid = true;
      try {
        sessionStorage.setItem('oboro-private-said', '1');
      } catch (error) {
      }
      say('Progress ends with the window: a private window (' + sign + ')');
      showStoreNote('プライベートウィンドウでは、閉じると進み具合も消えます。');
    });
  }

  var persistAsked = false;

  // --- the program ------------------------------------------------------------
  return {
    canvas: canvas,
    SDL2: earlyAudio ? { audioContext: earlyAudio } : undefined,
    // The program's files come from the downloads, not a data file.
    locateFile: function (path) { return path; },
    instantiateWasm: function (imports, done) {
      wasmResponse.then(function (response) {
        if (!response.ok) {
          throw new Error('oboro.wasm: HTTP ' + response.status);
        }
        keep('oboro.wasm', response.clone());
        var counted = response;
        if (response.body && typeof TransformStream === 'function') {
          var bytes = 0;
          counted = new Response(response.body.pipeThrough(new TransformStream({
            transform: function (chunk, controller) {
              bytes += chunk.length;
              received.wasm = bytes;
              showProgress();
              controller.enqueue(chunk);
            }
          })), { headers: { 'Content-Type': 'application/wasm' } });
        }
        if (WebAssembly.instantiateStreaming) {
          return WebAssembly.instantiateStreaming(counted, imports);
        }
        return counted.arrayBuffer().then(function (buffer) { return WebAssembly.instantiate(buffer, imports); });
      }).then(function (result) {
        received.wasm = site.program.wasm;
        showProgress();
        done(result.instance, result.module);
      }, function (error) {
        fail(String(error.message || error));
      });
      return {};
    },
    // page-runtime.js: the first download, once it is here.
    oboroFirstFiles: firstBytes,
    oboroStoreOwned: storeOwned,
    oboroStoreNotKept: storeNotKept,
    // page-runtime.js: the store is read from the browser's storage.
    oboroStoreOpened: checkPrivateWindow,
    oboroFileSystemReady: function (installFiles) {
      install = installFiles;
      Object.keys(packages).forEach(function (name) {
        var record = packages[name];
        if (record.state === 'fetched') {
          var bytes = record.bytes;
          record.bytes = null;
          install(record.entry, bytes);
          record.state = 'done';
        }
      });
    },
    markFirstInstalled: function () {
      packages[first.name].state = 'done';
    },
    // Called by the game before it opens a chapter: the number of its
    // downloads still missing (0: everything is here); the missing ones go
    // first.
    oboroWantChapter: function (chapter) {
      var missing = (site.chapters[chapter] || []).filter(function (name) {
        return packages[name] && packages[name].state !== 'done';
      });
      missing.slice().reverse().forEach(function (name) {
        if (packages[name].state === 'waiting') {
          queue = [name].concat(queue.filter(function (other) { return other !== name; }));
        }
      });
      backgroundStarted = true;
      pump();
      return missing.length;
    },
    oboroAfterTitle: function (action) {
      if (loadingShown) {
        afterTitle.push(action);
      } else {
        action();
      }
    },
    oboroShowWaitNote: function (shown) {
      waitNote.style.display = shown ? 'block' : 'none';
    },
    // Called once the story has begun: the browser is asked to keep the
    // site's storage rather than clear it when space runs short.
    oboroKeepStore: function () {
      if (persistAsked || !navigator.storage || !navigator.storage.persist) {
        return;
      }
      persistAsked = true;
      navigator.storage.persisted().then(function (kept) {
        return kept || navigator.storage.persist();
      }).then(function (kept) {
        say('Browser storage kept: ' + (kept ? 'yes' : 'no'));
      }).catch(function () {});
    },
    onRuntimeInitialized: function () {
      // The chapters' downloads, once the program runs.
      backgroundStarted = true;
      pump();
    },
    printErr: function (text) {
      console.log(text);
      if (loadingShown && text.indexOf('Scene loaded: ') === 0) {
        hideLoading();
      }
    },
    onGameStopped: function (what) {
      showLoadingWords('ゲームが止まりました（' + what + '）もう一度読み込んでください');
    },
    onAbort: function (what) {
      fail(String(what));
    }
  };
})();

(function () {
  var canvas = Module.canvas;
  canvas.addEventListener('contextmenu', function (event) { event.preventDefault(); });
  canvas.addEventListener('webglcontextlost', function (event) {
    Module.onGameStopped('もう一度読み込んでください');
    event.preventDefault();
  });
  window.addEventListener('load', function () { canvas.focus(); });
  // The service worker once the title is up: its first install fetches the
  // page again, which must not share the line with the first download.
  Module.oboroAfterTitle(function () {
    if ('serviceWorker' in navigator && location.protocol !== 'file:') {
      navigator.serviceWorker.register('sw.js').catch(function (error) {
        console.error('The page cannot be kept for offline use: ' + error);
      });
    }
  });
})();
