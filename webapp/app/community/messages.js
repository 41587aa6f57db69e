// Message rules. No DOM here.

const REPLY_PREFIX = /^(re|aw|wg|fw):/i;

/** The subject of a reply: a subject that already starts with a reply or forward prefix is kept, trimmed. */
export function reSubject(subject) {
  const s = String(subject ?? '').trim();
  return REPLY_PREFIX.test(s) ? s : `Re: ${s}`;
}
