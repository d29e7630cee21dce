// The global script API: `window.__SHELL__`, twelve frozen namespaces that wrap the bridge's
// `invoke` for the shell's command sets, with value classes for sizes and positions, events,
// enumerations and test mocks. Nothing is read from the bridge internals while this script
// runs; every member looks them up when it is called, so the page always uses the live bridge.
// Written as one part per namespace, joined in the order of parts.txt: this part opens the one
// function that holds them all, and end.js closes it.
var __SHELL_IIFE__ = (function () {
  "use strict";

  const internals = () => window.__SHELL_INTERNALS__;
  const eventInternals = () => window.__SHELL_EVENT_PLUGIN_INTERNALS__;

  // A namespace: a frozen object without prototype. Enumerations are read-only getters.
  function namespace(members, enumerations = {}) {
    const ns = Object.create(null);
    for (const [name, value] of Object.entries(members)) ns[name] = value;
    for (const [name, value] of Object.entries(enumerations)) {
      Object.defineProperty(ns, name, { get: () => value, enumerable: true });
    }
    return Object.freeze(ns);
  }

  // A numeric enumeration maps each name to its number and each number back to its name.
  function numericEnum(entries) {
    const e = {};
    for (const [name, value] of entries) {
      e[name] = value;
      e[value] = name;
    }
    return e;
  }

  // A string enumeration whose texts are the names with a lower-case first letter.
  function lowerFirstEnum(names) {
    const e = {};
    for (const name of names) e[name] = name.charAt(0).toLowerCase() + name.slice(1);
    return e;
  }
