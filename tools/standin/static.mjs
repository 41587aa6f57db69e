// Serves the web application's files the way the shell serves its local origin: every path that names
// no file gets the entry page, and HTML goes out with the shell's content security policy.

import { readFile, stat } from 'node:fs/promises';
import path from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.txt': 'text/plain; charset=utf-8',
  '.woff2': 'font/woff2',
};

/** The shell's policy, with the stand-in's own origin standing for the service's application origin. */
export function contentSecurityPolicy({ appOrigin, websiteOrigin, captchaOrigin }) {
  return [
    "base-uri 'self'",
    `connect-src 'self' ${appOrigin}`,
    "default-src 'self'",
    "font-src 'self' data:",
    "form-action 'none'",
    `frame-src ${appOrigin} ${captchaOrigin}`,
    `img-src 'self' data: blob: ${appOrigin} ${websiteOrigin}`,
    "object-src 'none'",
    "script-src 'self'",
    "style-src 'self' 'unsafe-inline'",
  ].join('; ');
}

async function isFile(file) {
  try {
    return (await stat(file)).isFile();
  } catch {
    return false;
  }
}

export function createStatic(root, policy) {
  const base = path.resolve(root);

  function inside(relative) {
    const file = path.resolve(base, relative);
    return file === base || file.startsWith(base + path.sep) ? file : null;
  }

  async function resolve(pathname) {
    let rel;
    try {
      rel = decodeURIComponent(pathname).replace(/^\/+/, '');
    } catch {
      rel = null;
    }
    const candidates = [];
    if (rel !== null && !rel.includes('\0') && !rel.includes('\\')) {
      const c = rel === '' ? 'index.html' : rel;
      candidates.push(c, c + '.html', c.replace(/\/$/, '') + '/index.html');
    }
    candidates.push('index.html');
    for (const c of candidates) {
      const file = inside(c);
      if (file && (await isFile(file))) return file;
    }
    return null;
  }

  return async function serve(req, res, pathname) {
    const file = await resolve(pathname);
    if (!file) {
      res.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8' });
      res.end('no entry page\n');
      return;
    }
    const body = await readFile(file);
    const ext = path.extname(file).toLowerCase();
    const headers = {
      // A licence text without an extension ("LICENSE") is text, so that a browser shows it in its tab.
      'Content-Type': TYPES[ext] ?? (/^(LICENSE|COPYING)$/.test(path.basename(file)) ? TYPES['.txt'] : 'application/octet-stream'),
      'Content-Length': body.length,
      'Cache-Control': 'no-cache',
      'X-Content-Type-Options': 'nosniff',
    };
    if (ext === '.html') headers['Content-Security-Policy'] = policy;
    res.writeHead(200, headers);
    res.end(req.method === 'HEAD' ? undefined : body);
  };
}
