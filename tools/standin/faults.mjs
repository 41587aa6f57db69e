// Faults switched per path: a 5xx answer, a 401 with a code, a 429 with Retry-After, or a dropped
// connection. A path ending in "*" matches every path that starts with the rest.

import { sendError } from './http.mjs';

let nextId = 1;

export function createFaults() {
  const list = [];

  function normalise(wanted) {
    const path = String(wanted?.path ?? '');
    if (!path.startsWith('/')) throw Object.assign(new Error('fault path must start with "/"'), { status: 400 });
    const fault = { id: nextId++, path, method: wanted.method ? String(wanted.method).toUpperCase() : null };
    if (wanted.drop === true) {
      fault.drop = true;
    } else {
      const status = Number(wanted.status);
      if (!Number.isInteger(status) || status < 400 || status > 599) {
        throw Object.assign(new Error('fault needs drop: true or a status from 400 to 599'), { status: 400 });
      }
      fault.status = status;
      if (wanted.code !== undefined) fault.code = String(wanted.code);
      if (wanted.message !== undefined) fault.message = String(wanted.message);
      if (wanted.retryAfter !== undefined) fault.retryAfter = String(wanted.retryAfter);
    }
    // How many requests the fault answers before it lapses; unlimited without.
    if (wanted.times !== undefined) {
      const times = Number(wanted.times);
      if (!Number.isInteger(times) || times < 1) throw Object.assign(new Error('times must be a positive integer'), { status: 400 });
      fault.times = times;
    }
    return fault;
  }

  function matches(fault, method, pathname) {
    if (fault.method && fault.method !== method) return false;
    return fault.path.endsWith('*') ? pathname.startsWith(fault.path.slice(0, -1)) : pathname === fault.path;
  }

  return {
    add(wanted) {
      const fault = normalise(wanted);
      list.push(fault);
      return fault;
    },
    clear(path) {
      for (let i = list.length - 1; i >= 0; i--) if (path === undefined || list[i].path === path) list.splice(i, 1);
    },
    list: () => list.map((f) => ({ ...f })),
    /** Answers the request when a fault applies; returns whether it did. */
    apply(req, res, pathname) {
      const i = list.findIndex((f) => matches(f, req.method, pathname));
      if (i < 0) return false;
      const fault = list[i];
      if (fault.times !== undefined && --fault.times === 0) list.splice(i, 1);
      if (fault.drop) {
        req.socket.destroy();
        return true;
      }
      const headers = {};
      if (fault.retryAfter !== undefined) headers['Retry-After'] = fault.retryAfter;
      const code =
        fault.code ?? (fault.status === 429 ? 'rate_limited' : fault.status === 401 ? 'unauthorized' : `http_${fault.status}`);
      sendError(res, fault.status, code, fault.message ?? `stand-in fault ${fault.status}`, undefined, headers);
      return true;
    },
  };
}
