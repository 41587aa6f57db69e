// Small helpers shared by the stand-in's route modules.

/** Sends a JSON body with the given status. */
export function sendJson(res, status, body, headers = {}) {
  const text = JSON.stringify(body);
  res.writeHead(status, {
    'Content-Type': 'application/json; charset=utf-8',
    'Cache-Control': 'no-store',
    'Content-Length': Buffer.byteLength(text),
    ...headers,
  });
  res.end(res.req?.method === 'HEAD' ? undefined : text);
}

/** The service's error envelope. */
export function sendError(res, status, code, message = code, details = undefined, headers = {}) {
  const body = { success: false, code, message };
  if (details !== undefined) body.details = details;
  sendJson(res, status, body, headers);
}

const MAX_BODY = 1 << 20;

/** Reads the request body as text (at most 1 MiB). */
export function readText(req) {
  return new Promise((resolve, reject) => {
    let size = 0;
    const chunks = [];
    req.on('data', (c) => {
      size += c.length;
      if (size > MAX_BODY) {
        reject(Object.assign(new Error('body too large'), { status: 413 }));
        req.destroy();
        return;
      }
      chunks.push(c);
    });
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
    req.on('error', reject);
  });
}

/** Reads a JSON or form body into an object; an empty body gives {}. */
export async function readBody(req) {
  const text = await readText(req);
  if (text === '') return {};
  const type = String(req.headers['content-type'] ?? '');
  if (type.startsWith('application/x-www-form-urlencoded')) return Object.fromEntries(new URLSearchParams(text));
  try {
    return JSON.parse(text);
  } catch {
    throw Object.assign(new Error('invalid JSON body'), { status: 400 });
  }
}
