// Loads every view module the router can ask for, as a tab click does, and says which failed. In the program they
// come from its packed files, so that no state of the network can keep a view from loading.
import { report } from '/__test/standin_report.js';

const failed = [];
let count = 0;
try {
  const { VIEWS } = await import('/app/loaders.js');
  for (const [name, load] of Object.entries(VIEWS)) {
    count += 1;
    try {
      const mod = await load();
      if (typeof mod.default !== 'function') failed.push(`${name}: no view function`);
    } catch (error) {
      failed.push(`${name}: ${String(error?.message ?? error)}`);
    }
  }
} catch (error) {
  failed.push(`routes: ${String(error?.message ?? error)}`);
}
await report('views', { count, failed });
