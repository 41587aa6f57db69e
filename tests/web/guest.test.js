import assert from 'node:assert/strict';
import { test } from 'node:test';
import { installDocument } from './fixtures/dom-env.mjs';

installDocument();
const { askLogin } = await import('../../webapp/app/ui/guest.js');
const { setLang } = await import('../../webapp/app/i18n.js');

function answer(value) {
  const dlg = document.querySelector('dialog.dialog');
  const texts = {
    text: dlg.querySelector('p').textContent,
    buttons: [...dlg.querySelectorAll('.dialog-buttons button')].map((b) => b.textContent),
  };
  dlg.querySelector(`button[value="${value}"]`).click();
  return texts;
}

test('askLogin explains the button and starts the sign-in only on yes', async () => {
  setLang('en');
  const started = [];
  const signIn = async (returnTo) => started.push(returnTo);

  const no = askLogin('/spielen/neu?gegner=anna', { signIn });
  const asked = answer('no');
  assert.equal(await no, false);
  assert.deepEqual(asked, {
    text: 'You need to be logged in for this. Would you like to log in now?',
    buttons: ['Cancel', 'Log in'],
  });
  await new Promise((r) => setTimeout(r, 0));
  assert.deepEqual(started, []);

  setLang('de');
  const yes = askLogin('/spielen/neu?gegner=anna', { signIn });
  assert.deepEqual(answer('yes').buttons, ['Abbrechen', 'Anmelden']);
  assert.equal(await yes, true);
  await new Promise((r) => setTimeout(r, 0));
  assert.deepEqual(started, ['/spielen/neu?gegner=anna']);
  assert.equal(document.querySelector('dialog'), null, 'the dialog is gone');
});

test('askLogin returns to the current page by default; a failing sign-in only reaches the console', async () => {
  const started = [];
  const logged = [];
  const error = console.error;
  console.error = (...a) => logged.push(a);
  try {
    const yes = askLogin(undefined, {
      signIn: async (returnTo) => {
        started.push(returnTo);
        throw new Error('blocked');
      },
    });
    answer('yes');
    assert.equal(await yes, true);
    await new Promise((r) => setTimeout(r, 0));
  } finally {
    console.error = error;
  }
  assert.deepEqual(started, ['/']);
  assert.equal(logged.length, 1);
});
