// Times the web page's conversion (the WebAssembly build, in Node) on a
// logbook beside the program's, and measures the WebAssembly heap beside the
// program's memory; a measurement to run by hand, not a test.
//
//   node bench/web.mjs [LOGBOOK] [--one ONE_DIVE_LOGBOOK] [--program PATH]
//                      [--runs N] [--site DIR] [--uddf]
//
// LOGBOOK (default bench/data/big.log, which bench/run.sh makes) is converted
// N times (default 5) after one warm-up run, as the page does it: the bytes
// in, the document's blocks handed out of the WebAssembly memory as they are
// written and copied into JavaScript arrays, the transcript out. The program
// (default build/kolvenbrisander, a Release build) converts the same logbook
// N times on tmpfs. The heap is measured again on a one-dive logbook (default
// bench/data/one.log), each logbook in a fresh instance of the module, whose
// memory only ever grows: its size after the runs is the peak. With --uddf
// both write the UDDF document (the program's default is then
// build/kolvenbrisander-uddf).
//
//   node bench/web.mjs --page [--make PATH] [--site DIR] [--uddf] [--profile-length N]
//
// With --page it times the page itself in headless Chromium (puppeteer-core,
// `npm ci`) instead: logbooks of 500, 3000 and 65535 dives, and the same
// dives five times over (five logbooks of 100, of 3000 and of 65535 dives,
// which the list finds as one dive each), made by the benchmark's generator
// (default build/bench/kolven_make_logbook; profile length 300 bytes, 121
// samples a dive), each chosen and converted as a user does: the time from
// the click on Convert until the documents are offered and Convert is usable
// again, and from then until the list holds every dive, side by side; then
// the page's JavaScript heap in use once the list is complete (after a
// garbage collection).
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';

const sourceDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const args = process.argv.slice(2);
let runs = 5;
let siteDir = path.join(sourceDir, 'build-web/site');
let logbook = path.join(sourceDir, 'bench/data/big.log');
let oneDive = path.join(sourceDir, 'bench/data/one.log');
let program = null;
let format = 'udcf';
let pageMode = false;
let makeLogbook = path.join(sourceDir, 'build/bench/kolven_make_logbook');
let profileLength = 300;
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--page') {
    pageMode = true;
  } else if (args[i] === '--make') {
    makeLogbook = path.resolve(args[++i]);
  } else if (args[i] === '--profile-length') {
    profileLength = Number(args[++i]);
  } else if (args[i] === '--runs') {
    runs = Number(args[++i]);
  } else if (args[i] === '--site') {
    siteDir = path.resolve(args[++i]);
  } else if (args[i] === '--one') {
    oneDive = path.resolve(args[++i]);
  } else if (args[i] === '--uddf') {
    format = 'uddf';
  } else if (args[i] === '--program') {
    program = path.resolve(args[++i]);
  } else {
    logbook = path.resolve(args[i]);
  }
}
program ??= path.join(sourceDir, format === 'uddf' ? 'build/kolvenbrisander-uddf' : 'build/kolvenbrisander');
if (!pageMode && (!Number.isInteger(runs) || runs < 1) || !pageMode && ![logbook, oneDive, program].every((file) => fs.existsSync(file))) {
  console.error('usage: node bench/web.mjs [LOGBOOK] [--one ONE_DIVE_LOGBOOK] [--program PATH] [--runs N] [--site DIR] [--uddf]');
  console.error('(bench/run.sh makes bench/data/big.log and one.log; the program is built by the quick start)');
  process.exit(2);
}

const require = createRequire(import.meta.url);
const createKolvenbrisander = require(path.join(siteDir, 'kolvenbrisander.js'));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const mb = (n) => (n / 1e6).toFixed(1);
const ms = (seconds) => `${(seconds * 1000).toFixed(1)} ms`;
if (pageMode) {
  await timePage();
  process.exit(0);
}

// The page's conversions in a fresh module: times and the heap after them.
async function convertInPage(file, count) {
  const converter = await createKolvenbrisander();
  const bytes = new Uint8Array(fs.readFileSync(file));
  const name = path.basename(file);
  const times = [];
  let documentBytes = 0;
  for (let i = 0; i <= count; i++) {
    let blocks = [];
    const start = process.hrtime.bigint();
    const result = converter.convertLogbook({name, bytes, english: true, format,
      onDocumentBlock: (view) => blocks.push(view.slice()) > 0});
    const seconds = Number(process.hrtime.bigint() - start) / 1e9;
    if (result.exitCode !== 0) {
      console.error(`web.mjs: the page's conversion of ${file} ended with exit code ${result.exitCode}`);
      process.exit(1);
    }
    documentBytes = result.documentLength;
    blocks = null;
    if (i > 0) {
      times.push(seconds);  // the first run warms up
    }
  }
  return {times, heap: converter.HEAP8.length, documentBytes};
}

// The program on tmpfs: wall times, and its peak RSS from GNU time where installed.
function convertWithProgram(file, count) {
  const work = fs.mkdtempSync(path.join(fs.existsSync('/dev/shm') ? '/dev/shm' : os.tmpdir(), 'kolven-web-bench-'));
  try {
    fs.copyFileSync(file, path.join(work, 'big.log'));
    const times = [];
    for (let i = 0; i <= count; i++) {
      const start = process.hrtime.bigint();
      const run = spawnSync(program, ['-e'], {cwd: work, input: 'big\n', stdio: ['pipe', 'ignore', 'pipe']});
      const seconds = Number(process.hrtime.bigint() - start) / 1e9;
      if (run.status !== 0) {
        console.error(`web.mjs: ${program} ended with exit code ${run.status} on ${file}`);
        process.exit(1);
      }
      if (i > 0) {
        times.push(seconds);
      }
    }
    let peak = null;
    if (fs.existsSync('/usr/bin/time')) {
      const timed = spawnSync('/usr/bin/time', ['-f', '%M', program, '-e'], {cwd: work, input: 'big\n',
        stdio: ['pipe', 'ignore', 'pipe']});
      peak = Number(timed.stderr.toString().trim().split('\n').pop()) * 1024;
    }
    return {times, peak};
  } finally {
    fs.rmSync(work, {recursive: true, force: true});
  }
}

const page = await convertInPage(logbook, runs);
const pageOne = await convertInPage(oneDive, 1);
const native = convertWithProgram(logbook, runs);
const nativeOne = convertWithProgram(oneDive, 1);

const pageTime = median(page.times);
const nativeTime = median(native.times);
console.log(`logbook        ${path.basename(logbook)}: ${mb(fs.statSync(logbook).size)} MB in, ` +
  `${mb(page.documentBytes)} MB of document out (MB = 10^6 bytes), ${runs} runs after a warm-up`);
console.log(`time           page ${ms(pageTime)} (fastest ${ms(Math.min(...page.times))}), ` +
  `program ${ms(nativeTime)} (fastest ${ms(Math.min(...native.times))}) on tmpfs`);
console.log(`ratio          page / program ${(pageTime / nativeTime).toFixed(2)}   target <= 1.5: ` +
  `${pageTime / nativeTime <= 1.5 ? 'met' : 'not met'}`);
console.log(`heap           page: WebAssembly memory ${mb(page.heap)} MB, ` +
  `with ${path.basename(oneDive)} ${mb(pageOne.heap)} MB, ratio ${(page.heap / pageOne.heap).toFixed(2)}   ` +
  `target <= 2: ${page.heap / pageOne.heap <= 2 ? 'met' : 'not met'}`);
if (native.peak !== null) {
  console.log(`memory         program: peak RSS ${mb(native.peak)} MB, with ${path.basename(oneDive)} ` +
    `${mb(nativeOne.peak)} MB`);
}
console.log(`Node           peak RSS of this process ${mb(process.resourceUsage().maxRSS * 1024)} MB ` +
  '(the copied blocks are JavaScript memory, outside the WebAssembly heap)');

// The page in headless Chromium: for each set of logbooks, the seconds from
// the click on Convert until the page offers the documents (Convert usable
// again) and until the list holds every dive.
async function timePage() {
  if (!fs.existsSync(makeLogbook)) {
    console.error(`web.mjs: no logbook generator at ${makeLogbook} (build kolven_make_logbook, or give --make PATH)`);
    process.exit(2);
  }
  const {default: puppeteer} = await import(path.join(sourceDir, 'node_modules/puppeteer-core/lib/esm/puppeteer/puppeteer-core.js'));
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kolven-page-bench-'));
  const make = (name, dives) => {
    const file = path.join(work, name);
    const run = spawnSync(makeLogbook, [file, '--dives', String(dives), '--profile-length', String(profileLength)]);
    if (run.status !== 0) {
      console.error(`web.mjs: ${makeLogbook} failed: ${run.stderr}`);
      process.exit(1);
    }
    return file;
  };
  const sets = [
    {what: '500 dives', files: [make('d500.log', 500)]},
    {what: '3000 dives', files: [make('d3000.log', 3000)]},
    {what: '65535 dives', files: [make('d65535.log', 65535)]},
    // Five logbooks of 100 dives: the generator gives the same dives each time, so the
    // list finds each dive in all five, as repeated downloads of one computer give.
    ...[100, 3000, 65535].map((dives) => ({what: `5 x ${dives} dives`,
      files: [1, 2, 3, 4, 5].map((n) => make(`five-${dives}-${n}.log`, dives))})),
  ];
  const browser = await puppeteer.launch({executablePath: '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run']});
  try {
    for (const set of sets) {
      const page = await browser.newPage();
      await page.setViewport({width: 1200, height: 900});
      await page.goto(pathToFileURL(path.join(siteDir, 'index.html')).href, {waitUntil: 'load'});
      await page.waitForSelector('body[data-state="ready"]');
      await page.select('#format', format);
      await (await page.$('#logbook')).uploadFile(...set.files);
      await page.waitForSelector('body[data-state="ready"]');
      // The moments are taken as the page changes its state, by an observer of
      // its attributes: the offer when Convert is usable again after the
      // conversion, the list when it says it is listed.
      const times = await page.evaluate(() => new Promise((resolve) => {
        const start = performance.now();
        let offered = null;
        const look = () => {
          const list = document.querySelector('[data-dive-list]');
          if (offered === null && document.body.dataset.state !== 'converting' &&
              !document.getElementById('convert').disabled) {
            offered = performance.now();
          }
          if (offered !== null && list && list.dataset.state === 'listed') {
            observer.disconnect();
            // A list that shows only the rows in view counts its dives in aria-rowcount
            // (with the heading row).
            const rows = list.querySelector('[aria-rowcount]');
            resolve({offered: (offered - start) / 1000, listed: (performance.now() - start) / 1000,
              rows: rows ? Number(rows.getAttribute('aria-rowcount')) - 1 : list.querySelectorAll('[data-dive]').length});
          }
        };
        const observer = new MutationObserver(look);
        observer.observe(document.body, {attributes: true, subtree: true, attributeFilter: ['data-state', 'disabled']});
        document.getElementById('convert').click();
      }));
      // What the page keeps: its JavaScript heap after a garbage collection.
      const session = await page.target().createCDPSession();
      await session.send('HeapProfiler.collectGarbage');
      const {JSHeapUsedSize: heap} = await page.metrics();
      const bytes = set.files.reduce((sum, file) => sum + fs.statSync(file).size, 0);
      const listing = times.listed - times.offered;
      console.log(`${set.what.padEnd(16)} ${mb(bytes)} MB of logbook (${format}): Convert to offer ` +
        `${times.offered.toFixed(2)} s, offer to list of ${times.rows} dives ${listing.toFixed(2)} s ` +
        `(${listing <= times.offered ? 'at most' : 'more than'} the conversion), JS heap ${mb(heap)} MB`);
      await page.close();
    }
  } finally {
    await browser.close();
    fs.rmSync(work, {recursive: true, force: true});
  }
}
