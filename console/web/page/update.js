// A new build, noticed while the page is open: the service worker keeps it
// whole and takes the page over, and a line says so. The page never reloads
// under a game: it offers the new version between games (the end screen,
// or once the program has ended), and any next load opens it anyway.

import { $ } from './terminal.js';
import { isEnded, watch } from './program.js';
import { lastKind } from './screens.js';

let fresh = false;     // a new build is kept, the page still runs the old one
let between = false;   // no game in progress
let registration = null;
let checked = 0;

function show() {
  if (!fresh) return;
  $('update').hidden = false;
  $('update-text').textContent = between
    ? 'Есть новая версия игры.'
    : 'Есть новая версия игры: её можно будет открыть, когда эта игра закончится.';
  $('update-button').hidden = !between;
}

// Asks the server for a new build, at most once an hour: an app left open
// for days still hears of one.
function check() {
  if (!registration || Date.now() - checked < 3600 * 1000) return;
  checked = Date.now();
  registration.update().catch(() => undefined);
}

// A frame's events, or the end of a run.
function track(events) {
  for (const event of events) {
    if (event.kind === 'end' || event.kind === 'exit') between = true;
    else if (event.kind === 'game' || event.kind === 'turn') between = false;
    if (event.kind === 'end' || event.kind === 'exit') check();
  }
  show();
}

// Called once the first board is drawn (page.js).
export function watchUpdates() {
  if (!('serviceWorker' in navigator) || location.protocol === 'file:') return;
  between = isEnded() || lastKind() === 'end';
  watch(track);
  $('update-button').addEventListener('click', () => location.reload());
  const earlier = navigator.serviceWorker.controller;
  // A page under no worker yet gets its first one: that is no new build.
  navigator.serviceWorker.addEventListener('controllerchange', () => {
    if (!earlier) return;
    fresh = true;
    show();
  });
  navigator.serviceWorker.register('sw.js').then((r) => {
    registration = r;
    checked = Date.now();
  }).catch((e) => console.warn('service worker', e));
  document.addEventListener('visibilitychange', () => { if (document.visibilityState === 'visible') check(); });
}
