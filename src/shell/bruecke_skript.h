// The script the shell puts on the page before the page's own: the global
// `ovrel` object with invoke (a promise of the command's answer), listen (a
// handler for an event by name) and the dialogs ask, open and save; and the
// header's drag region. Events arrive as data through `__ovrel_ereignis`.
#pragma once

namespace ovrel {

inline constexpr const char* bruecke_skript = R"JS((() => {
  'use strict';
  const post = window.webkit.messageHandlers.ovrel;
  const hoerer = new Map();
  const invoke = (cmd, args) =>
    post.postMessage(JSON.stringify({cmd: String(cmd), args: args === undefined ? {} : args}))
      .then((text) => {
        const a = JSON.parse(text);
        if (a.ok) return a.value;
        throw a.error;
      });
  const listen = (name, fn) => {
    if (!hoerer.has(name)) hoerer.set(name, []);
    hoerer.get(name).push(fn);
    return Promise.resolve(() => {});
  };
  const ereignis = (name, payload) => {
    for (const fn of hoerer.get(name) || []) {
      try { fn({event: name, payload}); } catch (e) { console.error(e); }
    }
  };
  const bruecke = Object.freeze({
    invoke,
    listen,
    dialog: Object.freeze({
      ask: (message, optionen) => invoke('plugin:dialog|message', Object.assign({message}, optionen || {}))
        .then((knopf) => knopf === ((optionen || {}).okLabel || 'OK')),
      open: (optionen) => invoke('plugin:dialog|open', {options: optionen || {}}),
      save: (optionen) => invoke('plugin:dialog|save', {options: optionen || {}}),
    }),
  });
  Object.defineProperty(window, 'ovrel', {value: bruecke});
  Object.defineProperty(window, '__ovrel_ereignis', {value: ereignis});

  const interaktiv = new Set(['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY']);
  const rollen = new Set(['button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch', 'option']);
  const zieht = (start) => {
    for (let el = start; el && el.nodeType === 1; el = el.parentElement) {
      const attr = el.getAttribute('data-drag-region');
      if (attr === null) {
        if (interaktiv.has(el.tagName) || el.isContentEditable || rollen.has(el.getAttribute('role')) ||
            (el.hasAttribute('tabindex') && el.tabIndex !== -1)) return false;
        continue;
      }
      if (attr === 'false') return false;
      if (attr === 'deep') return true;
      return el === start;
    }
    return false;
  };
  window.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || e.detail > 2 || !zieht(e.target)) return;
    e.preventDefault();
    invoke(e.detail === 2 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging').catch(() => {});
  });
})();)JS";

}  // namespace ovrel
