// The page's service worker: it keeps this build's files so the page opens
// and plays with the network cut, and lets a new build in without breaking
// a reader in the middle of a chapter.
//
// Every build has a cache of its own ("oboro-" and the build's digest,
// written in by tools/web/make-site), and its worker keeps all of the build
// in it before it takes over: the page itself (the page, the program's
// script, the manifest, the icons), then the program and the downloads one
// at a time in the page's order, each only if the page has not put it
// there already (page-loader.js keeps what it fetches in the same cache).
// Requests are answered from the cache first, else from the network (and
// kept).
//
// A new build's worker waits until no page of the old one is open (no
// skipWaiting): an open page keeps being answered from its own build's
// cache, which holds every file of that build, so the chapters it has yet
// to fetch are still there when the host has the new build. Once the new
// worker takes over, the other builds' caches are deleted.
var VERSION = '@VERSION@';
var CACHE = 'oboro-' + VERSION;
var SHELL = @SHELL@;
var FILES = @FILES@;

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    var shell = cache.addAll(SHELL.map(function (url) { return new Request(url, { cache: 'reload' }); }));
    return FILES.reduce(function (done, url) {
      return done.then(function () {
        return cache.match(url).then(function (kept) {
          return kept || fetch(url, { cache: 'reload' }).then(function (response) {
            if (!response.ok) {
              throw new Error(url + ': HTTP ' + response.status);
            }
            return cache.put(url, response);
          });
        });
      });
    }, shell);
  }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (name) {
      return name.indexOf('oboro-') === 0 && name !== CACHE;
    }).map(function (name) { return caches.delete(name); }));
  }).then(function () { return self.clients.claim(); }));
});

self.addEventListener('fetch', function (event) {
  var request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) {
    return;
  }
  event.respondWith(caches.open(CACHE).then(function (cache) {
    return cache.match(request, { ignoreSearch: true }).then(function (kept) {
      if (kept) {
        return kept;
      }
      return fetch(request).then(function (response) {
        if (response.ok && response.type === 'basic') {
          cache.put(request, response.clone());
        }
        return response;
      });
    });
  }));
});
