// What the web tests share: where the builds are, and one conversion by the
// Linux program for comparison.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

export const sourceDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

// The builds under test; the defaults are the README's build directories.
export const siteDir = path.resolve(process.env.KOLVEN_SITE ?? path.join(sourceDir, 'build-web/site'));
export const programPath = path.resolve(
    process.env.KOLVEN_PROGRAM ?? path.join(sourceDir, 'build-test/kolvenbrisander'));
export const uddfProgramPath = path.resolve(
    process.env.KOLVEN_UDDF_PROGRAM ?? path.join(sourceDir, 'build-test/kolvenbrisander-uddf'));
export const fixedClockRunPath = path.resolve(process.env.KOLVEN_FIXED_CLOCK_RUN ??
    path.join(sourceDir, 'build-test/tests/web/kolven_fixed_clock_run'));

export const makeLogbookPath = path.resolve(process.env.KOLVEN_MAKE_LOGBOOK ??
    path.join(sourceDir, 'build-test/bench/kolven_make_logbook'));

export const exampleLogbook = path.join(sourceDir, 'examples/dives.log');

let largeLogbookFile = null;
// A logbook of about 200 KiB (several blocks of the logbook reader):
// 25 dives with profiles of 8000 bytes, every fifth without profile.
export function largeLogbook() {
  if (!largeLogbookFile) {
    const dir = makeWorkDir('kolven-large-');
    process.on('exit', () => fs.rmSync(dir, {recursive: true, force: true}));
    largeLogbookFile = path.join(dir, 'large.log');
    const run = spawnSync(makeLogbookPath, [largeLogbookFile, '--dives', '25', '--profile-length', '8000',
      '--no-profile-every', '5']);
    assert.equal(run.status, 0, `${makeLogbookPath}: ${run.error ?? run.stderr}`);
    assert.ok(fs.statSync(largeLogbookFile).size > 64 * 1024);
  }
  return largeLogbookFile;
}

// The fixed moment of the in-process tests: 7 March 2004, 9:05.
export const conversionTime = {year: 2004, month: 3, day: 7, hour: 9, minute: 5};

export function makeWorkDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// The document's lines without the date comment (the fourth line), which
// holds the time of the conversion.
export function withoutDateLine(bytes) {
  const lines = Buffer.from(bytes).toString('latin1').split('\r\n');
  lines.splice(3, 1);
  return lines.join('\r\n');
}

// A UDDF document without its generator's date and time, the time of the
// conversion.
export function withoutGeneratorTime(bytes) {
  return Buffer.from(bytes).toString('latin1')
      .replace(/\r\n    <datetime>[^<]*<\/datetime>\r\n  <\/generator>/, '\r\n  </generator>');
}

// The real program (kolvenbrisander unless another is given) converts
// `logbookFile` (null: no file) placed as `name` in a fresh directory, with
// `name` typed at the prompt.
export function runProgram(logbookFile, name, english, program = programPath) {
  const work = makeWorkDir('kolven-program-');
  try {
    if (logbookFile) {
      fs.copyFileSync(logbookFile, path.join(work, name));
    }
    const run = spawnSync(program, english ? ['-e'] : [], {cwd: work, input: name + '\n'});
    if (run.error) {
      throw run.error;
    }
    // Whatever else is in the directory now is the document.
    const written = fs.readdirSync(work).filter((entry) => entry !== name);
    assert.ok(written.length <= 1, `more than one file written: ${written}`);
    const documentName = written[0] ?? null;
    const document = documentName && fs.readFileSync(path.join(work, documentName));
    return {exitCode: run.status, stdout: run.stdout, stderr: run.stderr, documentName, document};
  } finally {
    fs.rmSync(work, {recursive: true, force: true});
  }
}

// The records of a CSV text as RFC 4180 has it, each an array of its fields:
// fields separated by commas, records by CR LF (the last may end with one);
// a field in quotes may hold commas, line breaks and doubled quotes. Throws
// on anything else: a quote inside a field not in quotes, a quote not
// closed, a line break that is not CR LF outside quotes.
export function readCsv(text) {
  const records = [];
  let record = [];
  let at = 0;
  for (;;) {
    let field = '';
    if (text[at] === '"') {
      for (at += 1; ; at += 1) {
        if (at >= text.length) {
          throw new Error('a quote not closed');
        }
        if (text[at] === '"') {
          if (text[at + 1] !== '"') {
            break;
          }
          at += 1;
        }
        field += text[at];
      }
      at += 1;
    } else {
      while (at < text.length && !/[,\r\n]/.test(text[at])) {
        if (text[at] === '"') {
          throw new Error(`a quote inside a field not in quotes at ${at}`);
        }
        field += text[at++];
      }
    }
    record.push(field);
    if (text[at] === ',') {
      at += 1;
      continue;
    }
    records.push(record);
    record = [];
    if (at >= text.length) {
      return records;
    }
    if (text[at] !== '\r' || text[at + 1] !== '\n') {
      throw new Error(`a record not ended by CR LF at ${at}`);
    }
    at += 2;
    if (at >= text.length) {
      return records;
    }
  }
}
