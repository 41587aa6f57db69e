// What a desktop session gives the program, for the benchmarks that start it: a Secret Service with an unlocked
// keyring, and the session's accessibility bus and desktop portal, started before the first measurement.

import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

// A Secret Service with an unlocked keyring on the session bus, as a desktop session has: a guest's game window
// asks the secure store for a sign-in before it asks for the game.
export async function startKeyring() {
  const home = mkdtempSync(path.join(os.tmpdir(), 'vk-bench-keyring-'));
  const daemon = spawn('gnome-keyring-daemon', ['--foreground', '--components=secrets', '--unlock'], {
    env: { ...process.env, HOME: home, XDG_DATA_HOME: `${home}/data`, XDG_CONFIG_HOME: `${home}/config` },
    stdio: ['pipe', 'ignore', 'ignore'],
  });
  daemon.stdin.end('bench');
  for (let i = 0; i < 100; i++) {
    const owned = spawnSync('gdbus', ['call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path',
      '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.NameHasOwner', 'org.freedesktop.secrets'], { encoding: 'utf8' });
    if (owned.stdout.includes('true')) break;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return () => {
    daemon.kill();
    rmSync(home, { recursive: true, force: true });
  };
}

// The accessibility bus and the desktop portal run in every desktop session; started here, before the first
// round, so that no side pays for their start.
export function startSessionServices() {
  const call = (...args) => spawnSync('gdbus', ['call', '--session', ...args], { stdio: 'ignore', timeout: 20000 });
  call('--dest', 'org.a11y.Bus', '--object-path', '/org/a11y/bus', '--method', 'org.a11y.Bus.GetAddress');
  call('--dest', 'org.freedesktop.portal.Desktop', '--object-path', '/org/freedesktop/portal/desktop', '--method',
    'org.freedesktop.DBus.Properties.Get', 'org.freedesktop.portal.Settings', 'version');
}

