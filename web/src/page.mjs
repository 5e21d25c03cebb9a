// The page's controller: the logbooks chosen or dropped on the page are
// converted one after the other, each shown in its own section: what happened
// in plain words, the document to save, a table of the dives read back from
// that document, the depth profile of the dive chosen in the table, and the
// program's console. The build puts this script and the modules it imports
// together after the conversion's script, in kolvenbrisander.js.
import {browserWords, convertFile, outcomeWords, sectionState} from './conversion.mjs';
import {diveTable} from './dive_list.mjs';
import {readDive} from './document_reading.mjs';
import {element, make, parseXml} from './dom.mjs';
import {showProfile} from './profile.mjs';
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
  const offered = shown.some((entry) => entry.outcome.documentUrl || entry.outcome.wholeUrl);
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

// --- Sections ------------------------------------------------------------

// Removes every section and releases the downloads they offered.
function withdrawResults() {
  for (const entry of shown) {
    for (const url of [entry.outcome.documentUrl, entry.outcome.wholeUrl]) {
      if (url) {
        URL.revokeObjectURL(url);
      }
    }
  }
  shown = [];
  element('results').replaceChildren();
  showStatus();
}

function choose(files, folders = new WeakSet()) {
  chosenFiles = [...files];
  chosenFolders = folders;
  withdrawResults();
  setStatus(chosenFiles.length > 0 ? (s) => s.chosen(chosenFiles.map((file) => file.name)) : () => '');
  if (document.body.dataset.state !== 'loading') {
    setState('ready');
  }
}

function downloadLink(first, url, name, text, attributes = {}) {
  const link = make('a', attributes);
  if (first && !attributes['data-download-complete']) {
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
        outcome.documentName && s.save(outcome.documentName)),
    ...(outcome.wholeUrl ? [downloadLink(first, outcome.wholeUrl, outcome.wholeName,
        s.saveWhole(outcome.wholeName), {'data-download-complete': ''})] : []),
  ]));

  // In the page before the picture is drawn, which takes the width it finds.
  element('results').append(section);
  let fill = null;
  if (outcome.dives.length > 0) {
    section.append(make('h3', {text: s.divesHeading}));
    const figure = make('figure', {className: 'profile'});
    const table = diveTable(outcome, s, (dive) => showProfile(figure, outcome, dive, s));
    section.append(table.box, figure);
    // Every dive gets its row, one that cannot be read back with the browser's
    // words; anything else that stops the table is said below it.
    fill = async () => {
      try {
        for (const dive of outcome.dives) {
          if (dive.profile && !dive.read) {
            try {
              Object.assign(dive, await readDive(outcome, dive, parseXml));
            } catch (failure) {
              Object.assign(dive, {unreadable: true, readFailure: browserWords(failure)});
            }
            dive.read = true;
            delete dive.samples;  // only the dive shown keeps its samples
          }
          table.add(dive);
          if (dive === outcome.dives[0]) {
            await showProfile(figure, outcome, dive, s);
          }
        }
      } catch (failure) {
        figure.before(make('p', {className: 'table-failure', text: s.tableBroken(browserWords(failure))}));
      }
    };
  }

  section.append(make('h3', {id: `${id}-console`, text: s.consoleHeading}));
  const transcript = make('pre', {className: 'transcript', tabindex: '0',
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
  section.append(transcript);
  return fill;
}

// --- Converting the chosen files -----------------------------------------

async function convert(event) {
  if (converting || (event && event.timeStamp && event.timeStamp <= busyUntil)) {
    return;  // a conversion is running, or the click came while one held the page
  }
  withdrawResults();
  if (chosenFiles.length === 0) {
    setStatus((s) => s.noFile);
    setState('no-file');
    return;
  }
  setBusy(true);
  setState('converting');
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
    // 'udcf' or 'uddf', the document of kolvenbrisander or kolvenbrisander-uddf.
    const format = element('format').value;
    const entries = [];
    for (const [index, file] of files.entries()) {
      setStatus((s) => s.converting(file.name, index + 1, files.length));
      // Lets the page show the status before the conversion holds it.
      await new Promise((resolve) => setTimeout(resolve, 0));
      const entry = {outcome: await convertFile(module, file, chosenFolders.has(file), english, format)};
      entries.push(entry);
      shown.push(entry);
      const fill = showSection(entry, index === 0);
      showStatus();
      if (fill) {
        await fill();
      }
    }
    const offered = entries.filter((entry) => entry.outcome.documentUrl || entry.outcome.wholeUrl).length;
    if (entries.length === 1) {
      setStatus((s) => outcomeWords(entries[0].outcome, s).lines[0]);
    } else {
      setStatus((s) => s.summary(entries.filter((entry) => entry.outcome.documentUrl).length, entries.length));
    }
    setState(offered > 0 ? 'converted' : 'failed');
  } finally {
    setBusy(false);
  }
  if (renewWhenDone) {
    renewWhenDone = false;
    await convert();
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

function start() {
  const input = element('logbook');
  input.addEventListener('change', () => choose(input.files));
  element('language').value = browserLanguage();
  element('language').addEventListener('change', changeLanguage);
  element('format').addEventListener('change', convertAgain);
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
