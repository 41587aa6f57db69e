// Copies the ES module build of the installed chess.js, with its licence, into webapp/vendor/chess.js/.
// The web application has no bundler: the page imports the file from there, and the shell packs that folder.
// Run after changing the pinned version: `npm run vendor:chess`; the copied files are committed.
import { readFile, writeFile, mkdir } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const require = createRequire(join(root, 'package.json'));
const pkgDir = dirname(require.resolve('chess.js/package.json'));
const target = join(root, 'webapp', 'vendor', 'chess.js');

const pkg = JSON.parse(await readFile(join(pkgDir, 'package.json'), 'utf8'));
let code = await readFile(join(pkgDir, pkg.module), 'utf8');
// The source map is not shipped, so the pointer to it would only answer with the index page.
code = code.replace(/\n\/\/# sourceMappingURL=\S+\s*$/, '\n');
if (/^\s*import\s/m.test(code)) throw new Error('chess.js build imports other modules; it cannot be served as one file');

await mkdir(target, { recursive: true });
await writeFile(join(target, 'chess.js'), `// chess.js ${pkg.version} (${pkg.license}), copied by tools/vendor/chessjs.mjs\n` + code);
await writeFile(join(target, 'LICENSE'), await readFile(join(pkgDir, 'LICENSE'), 'utf8'));
console.log(`chess.js ${pkg.version} -> ${target}`);
