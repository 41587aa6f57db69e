// Message rules: the subject of a reply.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { reSubject } from '../../webapp/app/community/messages.js';
import { eachRow } from './fixtures/rows.mjs';

test('reSubject keeps a reply or forward prefix and puts Re: before anything else', () => {
  eachRow(
    [
      ['AW: x', 'AW: x'],
      ['aw:x', 'aw:x'],
      ['WG: x', 'WG: x'],
      ['fw: x', 'fw: x'],
      ['RE: x', 'RE: x'],
      ['  Re: x  ', 'Re: x'],
      ['Fwd: x', 'Re: Fwd: x'],
      ['Rex', 'Re: Rex'],
      ['Re x', 'Re: Re x'],
      ['x', 'Re: x'],
      ['  x ', 'Re: x'],
      ['', 'Re: '],
      [null, 'Re: '],
    ],
    ([subject, want]) => assert.equal(reSubject(subject), want),
  );
});
