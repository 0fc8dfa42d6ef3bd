// Keeps the page, its code and its wasm, so that a reload works offline.
// Every request goes to the network first, so that a new build is seen at
// once; what came back is kept, and used when the network fails.
const cache_name = "assemble-playground";
const page_files = ["./", "index.html", "style.css", "playground.js", "worker.js", "worker.wasm", "language.html", "language.md"];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(cache_name).then((cache) => cache.addAll(page_files)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin)
    return;
  event.respondWith(
    fetch(request)
      .then((response) => {
        if (response.ok) {
          const copy = response.clone();
          event.waitUntil(caches.open(cache_name).then((cache) => cache.put(request, copy)));
        }
        return response;
      })
      .catch(() => caches.match(request, { ignoreSearch: true }).then((kept) => kept ?? Response.error())),
  );
});
