// Writes the page's modules as the one module the site serves: a phone on
// a slow link fetches one script before the first board, not one a module,
// and the browser links nothing at load. Names two modules share are kept
// apart; nothing is minified.
//   node bundle.mjs <page.js> <out.js>
import { dirname, resolve } from 'node:path';
import { build } from 'esbuild';

const [entry, outfile] = process.argv.slice(2);
await build({
  entryPoints: [resolve(entry)],
  absWorkingDir: dirname(resolve(entry)),  // each module named as in its folder
  outfile: resolve(outfile),
  bundle: true,
  format: 'esm',
  charset: 'utf8',
  logLevel: 'warning',
});
