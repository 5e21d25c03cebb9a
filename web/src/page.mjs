// The page's controller: the logbooks chosen or dropped on the page are
// converted one after the other, each with a line of its own: what happened
// in plain words, its document to save and the program's console, folded
// away. Then they are converted together: one list of every distinct dive,
// the document of all dives to save, and beside the list the depth profile
// of the dive chosen in it. The build puts this script and the modules it
// imports together after the conversion's script, in kolvenbrisander.js.
import {allDivesFailureWords, browserWords, combinedLogbookName, convertFile, convertTogether, distinctFiles, diveSamples, nameOfItsOwn, outcomeWords, readChosenFile, sectionState, wholeTextBlob} from './conversion.mjs';
import {diveList, diveSummary} from './dive_list.mjs';
import {element, make} from './dom.mjs';
import {showProfile} from './profile.mjs';
import {csvHeader, csvRecords} from './spreadsheet.mjs';
import {textsFor} from './texts.mjs';

// The promise of the converter's module, from createKolvenbrisander (the
// conversion's script, before this one in kolvenbrisander.js).
let converter = null;

let chosenFiles = [];
// The chosen names that the browser said are folders (only a drop tells).
let chosenFolders = new WeakSet();
let converting = false;
// Input that the browser queued while a conversion held the page is
// dispatched after it: events from before this moment start nothing.
let busyUntil = 0;
let renewWhenDone = false;
// The sections shown, one per logbook, with what they were made from.
let shown = [];
// The logbooks converted together: the document of all dives and the list.
let together = null;
// Counts the conversions started: a list still being filled stops once
// another has begun.
let generation = 0;
let statusText = () => '';
let sectionCount = 0;

function say() {
  return textsFor(element('language').value);
}

// --- The page's fixed texts and the status line -------------------------

function showLanguage() {
  document.documentElement.lang = element('language').value;
  for (const node of document.querySelectorAll('[data-text]')) {
    node.textContent = say()[node.dataset.text];
  }
  showStatus();
}

function setStatus(text) {
  statusText = text;
  showStatus();
}

function showStatus() {
  element('status').textContent = statusText(say());
  const offered = shown.some((entry) => entry.outcome.documentUrl || entry.outcome.wholeUrl) ||
    Boolean(together && together.url);
  element('next-step').hidden = !offered;
  element('next-step').textContent = offered ? say().nextStep : '';
}

// For scripts that drive the page: loading, ready, converting, converted
// (at least one document is offered), failed (none), no-file.
function setState(state) {
  document.body.dataset.state = state;
}

function setBusy(busy) {
  converting = busy;
  element('convert').disabled = busy;
  element('logbook').disabled = busy;
  element('results').setAttribute('aria-busy', String(busy));
  if (!busy) {
    busyUntil = performance.now();
  }
}

// --- The logbooks' lines ------------------------------------------------

// Removes every line, the list and the profile, and releases the downloads
// they offered.
function withdrawResults() {
  generation += 1;
  for (const entry of shown) {
    for (const url of [entry.outcome.documentUrl, entry.outcome.wholeUrl]) {
      if (url) {
        URL.revokeObjectURL(url);
      }
    }
  }
  for (const url of [together?.url, together?.csvUrl]) {
    if (url) {
      URL.revokeObjectURL(url);
    }
  }
  shown = [];
  together = null;
  element('results').replaceChildren();
  showStatus();
}

function choose(files, folders = new WeakSet()) {
  chosenFiles = distinctFiles(files);
  chosenFolders = folders;
  withdrawResults();
  setStatus(chosenFiles.length > 0 ? (s) => s.chosen(chosenFiles.map((file) => file.name)) : () => '');
  if (document.body.dataset.state !== 'loading') {
    setState('ready');
  }
}

function downloadLink(first, url, name, text, attributes = {}) {
  const link = make('a', attributes);
  if (first && attributes['data-download'] !== undefined) {
    link.id = 'download';
  }
  if (url) {
    link.href = url;
    link.download = name;
    link.textContent = text;
  } else {
    link.hidden = true;
  }
  return link;
}

// The page's parts after a conversion: the document of all dives, the list
// beside the profile, and the logbooks' lines.
function resultParts() {
  const results = element('results');
  if (!results.firstChild) {
    results.append(make('p', {className: 'all-dives', 'data-all-dives': ''}), make('div', {className: 'summary-part'}),
        make('div', {className: 'workspace'}, [make('div', {className: 'list-part'}),
          make('figure', {className: 'profile'})]),
        make('div', {className: 'logbooks'}));
  }
  return {all: results.querySelector('.all-dives'), summary: results.querySelector('.summary-part'),
    list: results.querySelector('.list-part'), figure: results.querySelector('figure.profile'),
    logbooks: results.querySelector('.logbooks')};
}

function showSection(entry, first) {
  const s = say();
  const outcome = entry.outcome;
  const id = `logbook-${++sectionCount}`;
  const section = make('section', {className: 'logbook', 'data-logbook': outcome.name,
    'data-state': sectionState(outcome), 'aria-labelledby': `${id}-heading`});
  if (outcome.exitCode !== null) {
    section.dataset.exitCode = String(outcome.exitCode);
  }
  section.append(make('h2', {id: `${id}-heading`, text: outcome.name}));

  const words = outcomeWords(outcome, s);
  const said = make('p', {className: 'outcome'}, [words.lines.join(' ')]);
  if (words.hint) {
    said.append(' ', make('span', {className: 'hint-rename', text: s.noDot}));
  }
  section.append(said);

  section.append(make('p', {className: 'downloads'}, [
    downloadLink(first, outcome.documentUrl, outcome.documentName,
        outcome.documentName && s.save(outcome.documentName), {'data-download': ''}),
    ...(outcome.wholeUrl ? [downloadLink(first, outcome.wholeUrl, outcome.wholeName,
        s.saveWhole(outcome.wholeName), {'data-download-complete': ''})] : []),
  ]));

  const transcript = make('pre', {className: 'transcript', tabindex: '0', 'data-console': '',
    'aria-label': s.consoleLabel(outcome.name)});
  if (first) {
    transcript.id = 'transcript';
  }
  // Standard output and standard error in the order a terminal shows them:
  // the plain-words line always comes last.
  transcript.textContent = outcome.transcript;
  if (outcome.diagnostics) {
    transcript.append(make('span', {className: 'diagnostic', text: outcome.diagnostics}));
  }
  section.append(make('details', {className: 'console'}, [make('summary', {text: s.consoleHeading}), transcript]));
  resultParts().logbooks.append(section);
}

// --- The list of all dives -------------------------------------------------

// Offers the document of all dives, or says why it is not offered.
function showAllDives(s) {
  const part = resultParts().all;
  part.replaceChildren();
  if (together.url) {
    part.append(make('a', {href: together.url, download: together.name, 'data-download-all': '',
      text: s.allDives(together.name, together.length)}), ' ', s.allDivesCount(together.numbered));
  } else {
    const ownOffered = shown.some((entry) => entry.outcome.documentUrl || entry.outcome.wholeUrl);
    const words = allDivesFailureWords(together, s, ownOffered);
    if (words.length > 0) {
      part.append(words.join(' '));
    }
  }
  part.hidden = part.childNodes.length === 0;
}

// The distinct dives summed up above the list, for the eye and for scripts:
// how many, their time under water, the deepest and the first and last day.
function summaryOf(dives, s) {
  const facts = diveSummary(dives);
  return make('p', {className: 'summary', 'data-summary': '', 'data-dives': String(facts.dives),
    'data-minutes': String(facts.minutes), 'data-deepest': facts.deepest?.depth ?? '',
    'data-first': facts.first ?? '', 'data-last': facts.last ?? ''},
  // A date is one word: it breaks at none of its hyphens.
  s.diveSummary(facts).split(/(\d{4}-\d\d-\d\d)/).map((part, index) => index % 2 === 0 ? part :
    make('span', {className: 'date', text: part})));
}

// The spreadsheet's records made in one go before the page answers again.
const kRecordsAtOnce = 2000;

// Offers the list as a spreadsheet, at the end of the summary line, once
// every row is there and the browser holds it whole; made a stretch of rows
// at a time, so that the page answers in between (65535 rows take most of a
// second).
async function offerSpreadsheet(listed, summary, s, current) {
  const parts = [csvHeader(s)];
  for (let at = 0; at < listed.dives.length; at += kRecordsAtOnce) {
    parts.push(csvRecords(listed.dives.slice(at, at + kRecordsAtOnce), s, listed.sampleSeconds));
    await new Promise((resolve) => setTimeout(resolve, 0));
    if (current !== generation) {
      return;
    }
  }
  const blob = await wholeTextBlob(parts, 'text/csv;charset=utf-8');
  if (!blob || current !== generation) {
    return;  // the browser does not hold it: nothing to offer
  }
  listed.csvUrl = URL.createObjectURL(blob);
  summary.append(' ', make('a', {href: listed.csvUrl, download: listed.csvName, 'data-download-csv': '',
    text: s.saveList(listed.csvName)}));
}

// A phone shows the list below the controls and the logbooks' words: once
// the first row is there, the page scrolls it into view, with the document
// of all dives above it, unless it is in view already.
function bringIntoView(top, firstRow) {
  if (firstRow.getBoundingClientRect().bottom <= innerHeight) {
    return;
  }
  window.scrollTo({top: window.scrollY + (top.hidden ? firstRow : top).getBoundingClientRect().top});
}

// Fills the list from the converter's list of dives, once the page has
// shown the documents offered; the first dive with a profile is chosen.
async function fillList(module, s, current) {
  const parts = resultParts();
  const listed = together;
  const list = diveList(s, listed.sampleSeconds, (row) => chooseDive(module, listed, row, parts.figure, s));
  list.box.dataset.state = 'listing';
  parts.summary.replaceChildren(summaryOf(listed.dives, s));
  parts.list.replaceChildren(list.box);
  await new Promise((resolve) => setTimeout(resolve, 0));  // the offer is drawn first
  if (current !== generation) {
    return;
  }
  try {
    list.show(listed.dives);
    const first = list.rows.find((row) => row.entry.profile) ?? list.rows[0];
    if (first) {
      list.choose(first);
      bringIntoView(parts.all, list.rows[0].element);
    }
    await offerSpreadsheet(listed, parts.summary.querySelector('[data-summary]'), s, current);
    if (current !== generation) {
      return;
    }
  } catch (failure) {
    parts.list.append(make('p', {className: 'table-failure', text: s.tableBroken(browserWords(failure))}));
  }
  list.box.dataset.state = 'listed';
}

// Shows the profile of the list's `row` of the logbooks converted together
// (`listed`), its samples from the converter.
function chooseDive(module, listed, row, figure, s) {
  const samples = row.entry.profile ? diveSamples(module, listed, row.entry) : null;
  showProfile(figure, row, samples, samples && samples.failure, s, listed.sampleSeconds);
}

// --- Converting the chosen files -----------------------------------------

async function convert(event) {
  if (converting || (event && event.timeStamp && event.timeStamp <= busyUntil)) {
    return;  // a conversion is running, or the click came while one held the page
  }
  withdrawResults();
  const current = generation;
  if (chosenFiles.length === 0) {
    setStatus((s) => s.noFile);
    setState('no-file');
    return;
  }
  setBusy(true);
  setState('converting');
  let listing = null;
  try {
    let module;
    try {
      module = await converter;
    } catch {
      setStatus((s) => s.notLoaded);
      setState('failed');
      return;
    }
    const files = chosenFiles;
    const english = element('language').value === 'en';
    const kind = chosenKind(module);
    const entries = [];
    const logbooks = [];
    // The names of the documents offered: each has one of its own.
    const offeredNames = new Set();
    for (const [index, file] of files.entries()) {
      setStatus((s) => s.converting(file.name, index + 1, files.length));
      // Lets the page show the status before the conversion holds it.
      await new Promise((resolve) => setTimeout(resolve, 0));
      const folder = chosenFolders.has(file);
      const read = folder ? {bytes: null} : await readChosenFile(file);
      logbooks.push({name: file.name, bytes: read.bytes, folder});
      const entry = {outcome: await convertFile(module, file, folder, read, english, kind)};
      if (entry.outcome.documentUrl) {
        entry.outcome.documentName = nameOfItsOwn(entry.outcome.documentName, offeredNames);
      }
      if (entry.outcome.wholeUrl) {
        entry.outcome.wholeName = nameOfItsOwn(entry.outcome.wholeName, offeredNames);
      }
      entries.push(entry);
      shown.push(entry);
      showSection(entry, index === 0);
      showStatus();
    }
    await new Promise((resolve) => setTimeout(resolve, 0));
    // The list holds the logbooks that the program reads: those it converts,
    // whole or up to an early end; not one it cannot find or refuses.
    const read = logbooks.filter((_, index) => [0, 100].includes(entries[index].outcome.exitCode));
    const allName = combinedLogbookName(kind, offeredNames);
    together = read.length > 0 ? await convertTogether(module, read, allName, english, kind) :
      {dives: [], logbooks: [], exitCode: null, failure: null, tooManyDives: false, numbered: 0, url: null,
        notKept: null};
    // The list as a spreadsheet goes by the name of the document of all dives.
    together.csvName = `${allName.slice(0, allName.length - '.log'.length)}.csv`;
    // The logbooks by what each offers: its whole document, its complete dives, or nothing.
    const counts = {all: entries.length, done: 0, incomplete: 0, failed: 0};
    for (const {outcome} of entries) {
      counts[outcome.documentUrl ? 'done' : outcome.wholeUrl ? 'incomplete' : 'failed'] += 1;
    }
    if (entries.length === 1) {
      setStatus((s) => outcomeWords(entries[0].outcome, s).lines[0]);
    } else {
      setStatus((s) => s.summary(counts));
    }
    const s = say();
    showAllDives(s);
    showStatus();
    const offered = entries.some((entry) => entry.outcome.documentUrl || entry.outcome.wholeUrl) || together.url;
    setState(offered ? 'converted' : 'failed');
    if (together.dives.length > 0) {
      listing = () => fillList(module, s, current);
    }
  } finally {
    setBusy(false);
  }
  if (renewWhenDone) {
    renewWhenDone = false;
    await convert();
    return;
  }
  if (listing) {
    await listing();
  }
}

// Another language renews every text, the consoles too: the logbooks shown
// are converted again in it; so are they for another document format.
function changeLanguage() {
  showLanguage();
  convertAgain();
}

function convertAgain() {
  if (converting) {
    renewWhenDone = true;
  } else if (shown.length > 0) {
    convert();
  }
}

function browserLanguage() {
  const preferred = (navigator.languages && navigator.languages[0]) || navigator.language || '';
  return preferred.toLowerCase().startsWith('de') ? 'de' : 'en';
}

// The kind of document chosen, an entry of the converter's list
// (documentKinds()), which the choice offers: its format, extension and
// program.
function chosenKind(module) {
  return module.documentKinds().find((kind) => kind.format === element('format').value);
}

// The document format the user chose last, kept in this browser; until one
// is chosen, the first the choice offers (the converter lists UDDF first,
// the better one for Subsurface). A browser may refuse the storage (a page
// opened from disk, private windows): then nothing is kept.
const kFormatKey = 'kolvenbrisander.format';
function rememberedFormat() {
  const offered = [...element('format').options].map((option) => option.value);
  try {
    const kept = window.localStorage.getItem(kFormatKey);
    return offered.includes(kept) ? kept : offered[0];
  } catch {
    return offered[0];
  }
}

function rememberFormat(format) {
  try {
    window.localStorage.setItem(kFormatKey, format);
  } catch {
    // not kept
  }
}

function start() {
  const input = element('logbook');
  input.addEventListener('change', () => choose(input.files));
  element('language').value = browserLanguage();
  element('language').addEventListener('change', changeLanguage);
  element('format').value = rememberedFormat();
  element('format').addEventListener('change', () => {
    rememberFormat(element('format').value);
    convertAgain();
  });
  element('convert').addEventListener('click', convert);

  // Files dropped anywhere are the logbooks; the browser would open them
  // instead. dragenter and dragleave come for every element the pointer
  // crosses, so the highlight follows their depth.
  let depth = 0;
  window.addEventListener('dragenter', (event) => {
    event.preventDefault();
    depth += 1;
    document.body.classList.add('dropping');
  });
  window.addEventListener('dragleave', () => {
    depth = Math.max(0, depth - 1);
    if (depth === 0) {
      document.body.classList.remove('dropping');
    }
  });
  window.addEventListener('dragover', (event) => event.preventDefault());
  window.addEventListener('drop', (event) => {
    event.preventDefault();
    depth = 0;
    document.body.classList.remove('dropping');
    const files = event.dataTransfer && event.dataTransfer.files;
    if (converting || !files || files.length === 0) {
      return;
    }
    // A folder comes as a File too, which no read can open; its entry tells.
    const items = [...event.dataTransfer.items].filter((item) => item.kind === 'file');
    const folders = new WeakSet();
    if (items.length === files.length) {
      items.forEach((item, index) => {
        const entry = item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
        if (entry && entry.isDirectory) {
          folders.add(files[index]);
        }
      });
    }
    try {
      input.files = files;  // the file input shows the dropped names
    } catch {
      // Older browsers cannot set it; the page keeps the files itself.
    }
    choose(files, folders);
  });

  showLanguage();
  setState('loading');
  converter.then(() => {
    if (document.body.dataset.state === 'loading') {
      setState('ready');
    }
  }, () => {
    setStatus((s) => s.notLoaded);
    setState('failed');
  });
  if (input.files.length > 0) {
    choose(input.files);  // kept by the browser across a reload
  }
}

// Outside a browser (Node loads the same script for the tests) the page does
// nothing.
if (typeof document !== 'undefined') {
  converter = createKolvenbrisander();
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', start);
  } else {
    start();
  }
}
