// Times the web page's conversion (the WebAssembly build, in Node) on a
// logbook and prints the figures; a measurement to run by hand, not a test.
//
//   node bench/web.mjs LOGBOOK [--runs N] [--site DIR]
//
// LOGBOOK is converted N times (default 5) after one warm-up run, as the
// page does it: bytes in, transcript and document out as JavaScript arrays.
import fs from 'node:fs';
import {createRequire} from 'node:module';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const sourceDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const args = process.argv.slice(2);
let runs = 5;
let siteDir = path.join(sourceDir, 'build-web/site');
let logbook = null;
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--runs') {
    runs = Number(args[++i]);
  } else if (args[i] === '--site') {
    siteDir = path.resolve(args[++i]);
  } else {
    logbook = args[i];
  }
}
if (!logbook || !Number.isInteger(runs) || runs < 1) {
  console.error('usage: node bench/web.mjs LOGBOOK [--runs N] [--site DIR]');
  process.exit(2);
}

const require = createRequire(import.meta.url);
const converter = await require(path.join(siteDir, 'kolvenbrisander.js'))();
const bytes = fs.readFileSync(logbook);
const name = path.basename(logbook);

function convertOnce() {
  const start = process.hrtime.bigint();
  const result = converter.convertLogbook({name, bytes, english: true});
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  if (result.exitCode !== 0 || !result.document) {
    console.error(`web.mjs: the conversion of ${logbook} ended with exit code ${result.exitCode}`);
    process.exit(1);
  }
  return {seconds, documentBytes: result.document.length};
}

convertOnce();
const times = [];
let documentBytes = 0;
for (let i = 0; i < runs; i++) {
  const run = convertOnce();
  times.push(run.seconds);
  documentBytes = run.documentBytes;
}
times.sort((a, b) => a - b);
const median = times[Math.floor(times.length / 2)];
const mb = (n) => (n / 1e6).toFixed(1);
console.log(`logbook        ${name}: ${mb(bytes.length)} MB in, ${mb(documentBytes)} MB of document out`);
console.log(`conversion     median ${(median * 1000).toFixed(1)} ms of ${runs} runs ` +
  `(fastest ${(times[0] * 1000).toFixed(1)} ms), ${mb(documentBytes / median)} MB/s of document`);
console.log(`memory         WebAssembly heap ${mb(converter.HEAP8.length)} MB, ` +
  `process peak RSS ${mb(process.resourceUsage().maxRSS * 1024)} MB`);
