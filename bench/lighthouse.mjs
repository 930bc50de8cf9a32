// Lighthouse's mobile audit of the built site, as a player's phone meets it
// on a plain static host: the site served by http-server with -g -b (it sends
// the .gz or .br beside a file when the browser takes it), audited in
// headless Chromium with Lighthouse's default mobile profile (a mid-range
// phone on a slow 4G link, simulated).
//
//   node bench/lighthouse.mjs [site] [runs]   (default build/web/site, 1 run)
//
// Prints the four category scores and the cumulative layout shift, first and
// largest contentful paint of each run, and their medians over the runs; the
// whole reports go to build/web/lighthouse-<n>.json. The server and the
// browser are ended with the script, whatever happens.
import { existsSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import lighthouse from 'lighthouse';
import * as chromeLauncher from 'chrome-launcher';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const site = resolve(process.argv[2] || process.env.VISELICA_SITE || join(root, 'build/web/site'));
const runs = Number(process.argv[3] || 1);
if (!existsSync(join(site, 'index.html'))) throw new Error(`no site in ${site}`);
process.env.VISELICA_SITE = site;
const { chromiumPath, httpServer } = await import(join(root, 'tests/web/harness.mjs'));

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const server = await httpServer(site);
process.on('SIGINT', () => { server.close().then(() => process.exit(130)); });
const results = [];
try {
  for (let run = 1; run <= runs; run++) {
    const chrome = await chromeLauncher.launch({
      chromePath: chromiumPath(),
      chromeFlags: ['--headless=new', '--disable-gpu',
        ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [])],
      connectionPollInterval: 250, maxConnectionRetries: 120,
    });
    try {
      const result = await lighthouse(server.url, { port: chrome.port, output: 'json', logLevel: 'error' });
      const lhr = result.lhr;
      if (lhr.runtimeError) throw new Error(`Lighthouse: ${lhr.runtimeError.message}`);
      writeFileSync(join(root, 'build/web', `lighthouse-${run}.json`), result.report);
      const score = (c) => lhr.categories[c].score;
      const audit = (a) => lhr.audits[a].numericValue;
      const row = {
        performance: score('performance'), accessibility: score('accessibility'),
        'best-practices': score('best-practices'), seo: score('seo'),
        cls: audit('cumulative-layout-shift'), fcp: audit('first-contentful-paint'),
        lcp: audit('largest-contentful-paint'),
      };
      results.push(row);
      const failing = Object.values(lhr.audits)
        .filter((a) => a.score !== null && a.score < 1 && a.scoreDisplayMode !== 'informative' &&
          a.scoreDisplayMode !== 'manual' && a.scoreDisplayMode !== 'notApplicable')
        .map((a) => `${a.id} ${a.score}`);
      console.log(`run ${run}: performance ${row.performance}, accessibility ${row.accessibility}, ` +
        `best practices ${row['best-practices']}, SEO ${row.seo}; CLS ${row.cls.toFixed(3)}, ` +
        `FCP ${(row.fcp / 1000).toFixed(2)} s, LCP ${(row.lcp / 1000).toFixed(2)} s` +
        (failing.length ? `\n  below 1: ${failing.join(', ')}` : ''));
    } finally {
      await chrome.kill();
    }
  }
} finally {
  await server.close();
}
if (runs > 1) {
  const m = (k) => median(results.map((r) => r[k]));
  console.log(`median of ${runs}: performance ${m('performance')}, accessibility ${m('accessibility')}, ` +
    `best practices ${m('best-practices')}, SEO ${m('seo')}; CLS ${m('cls').toFixed(3)}, ` +
    `FCP ${(m('fcp') / 1000).toFixed(2)} s, LCP ${(m('lcp') / 1000).toFixed(2)} s`);
}
