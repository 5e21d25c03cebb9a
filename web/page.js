// The page's own script, joined to the end of kolvenbrisander.js by the
// build. It converts the chosen logbooks one after the other through
// convertLogbook and shows each in its own section: what happened in plain
// words, the document to save, a table of the dives read back from that
// document, the depth profile of the dive chosen in the table, and the
// program's console. It does nothing outside a browser, so Node loads the
// same file for the tests.
(function () {
  'use strict';
  if (typeof document === 'undefined') {
    return;
  }

  const alarmKinds = ['rbt', 'ascent', 'deco', 'breath'];

  const texts = {
    de: {
      intro: 'Wandelt das Logbuch (.log) eines Uwatec Aladin Air X in ein UDCF- (.udc) oder ' +
        'UDDF-Dokument (.uddf) um und zeigt seine Tauchgänge.',
      privacy: 'Alles geschieht in diesem Browser: die Datei wird nicht hochgeladen, und nach dem ' +
        'Laden stellt die Seite keine Anfrage an einen Server.',
      logbookLabel: 'Logbuch-Dateien',
      dropHint: 'oder Dateien irgendwo auf diese Seite ziehen',
      languageLabel: 'Sprache',
      formatLabel: 'Dokument',
      convert: 'Umwandeln',
      noFile: 'Keine Logbuch-Datei gewählt: bitte zuerst eine Datei wählen oder auf die Seite ziehen.',
      chosen: (names) => `Gewählt: ${names.join(', ')}`,
      converting: (name, at, count) => count > 1 ?
        `Wird umgewandelt: ${name} (${at} von ${count}) …` : `Wird umgewandelt: ${name} …`,
      summary: (done, count) => `${done} von ${count} Logbüchern ergaben ein Dokument.`,
      done: (name, size) => `Fertig: ${name} (${size} Bytes) kann gespeichert werden.`,
      diveCount: (all, written) => `Das Logbuch enthält ${all} ${all === 1 ? 'Tauchgang' : 'Tauchgänge'}, ` +
        `${written} davon mit Profil und damit im Dokument.`,
      endsIn: (dive, count, whole) => `Das Logbuch endet mitten in Tauchgang ${dive} von ${count}; ` +
        (whole === 0 ? 'kein Tauchgang ist vollständig.' :
          whole === 1 ? 'Tauchgang 1 ist vollständig.' : `die Tauchgänge 1 bis ${whole} sind vollständig.`),
      wholeOffered: (name, size) => `${name} (${size} Bytes) enthält nur diese vollständigen ` +
        'Tauchgänge, nicht das ganze Logbuch.',
      wholeWithoutProfile: 'Keiner davon hat ein Profil; es gibt nichts zu speichern.',
      nothingWhole: 'Es gibt nichts zu speichern.',
      endsInHeader: 'Das Logbuch endet vorzeitig, schon im Dateikopf: es enthält keinen Tauchgang.',
      notFound: (path) => `Das Logbuch ${path} wurde nicht gefunden.`,
      noDot: 'Ein Name ohne Punkt bekommt wie im Programm die Endung .log angehängt; ' +
        'bitte die Datei umbenennen, etwa in NAME.log.',
      unreadable: (name) => `Die Datei ${name} lässt sich nicht öffnen: der Browser konnte sie nicht ` +
        'lesen. Wurde sie nach dem Wählen verschoben, umbenannt oder gelöscht?',
      folder: (name) => `${name} ist ein Ordner, keine Logbuch-Datei: bitte die Logbuch-Datei (.log) ` +
        'selbst wählen oder auf die Seite ziehen, etwa aus diesem Ordner.',
      memory: (name) => `Der Browser hat dieser Seite nicht genug Speicher für ${name} gegeben. ` +
        'Andere Tabs schließen oder das Programm kolvenbrisander verwenden.',
      logbookIsDocument: (name) => `Das Dokument bekäme den Namen des Logbuchs selbst (${name}) und ` +
        'würde es zerstören; bitte die Datei umbenennen, etwa in NAME.log.',
      otherFailure: 'Die Umwandlung ist gescheitert; die Konsole unten sagt, warum.',
      broken: (words) => `Die Umwandlung ist gescheitert: ${words}`,
      notLoaded: 'Der Umwandler konnte nicht geladen werden.',
      save: (name) => `${name} speichern`,
      saveWhole: (name) => `Die vollständigen Tauchgänge speichern: ${name}`,
      nextStep: 'Nächster Schritt: das Dokument in ein Tauchbuch-Programm einlesen, etwa in ' +
        'Subsurface mit „Importieren“, „Logdateien importieren“ und der gespeicherten Datei. ' +
        'Für Subsurface ist UDDF die bessere Wahl: nur damit kommen Flaschendrücke und Alarme an.',
      tableForUdcf: 'Die Tabelle der Tauchgänge und ihre Profile zeigt die Seite zum UDCF-Dokument.',
      divesHeading: 'Tauchgänge',
      tableCaption: (name) => `Die Tauchgänge in ${name}; einen wählen, um sein Profil zu sehen`,
      columns: ['Nr.', 'Datum', 'Zeit', 'Ort', 'Max. Tiefe (m)', 'Dauer (min)', 'Wasser (°C)',
        'Enddruck (bar)', 'Oberflächenpause (min)', 'Alarme'],
      noProfile: 'Keine Profildaten: dieser Tauchgang steht nicht im Dokument.',
      unreadableDive: 'Dieser Tauchgang ließ sich im Dokument nicht lesen.',
      notKept: (name, size, program) => `Der Browser konnte ${name} (${size} Bytes) nicht vollständig ` +
        'behalten; die Seite bietet es darum nicht zum Speichern an. Andere Tabs schließen und erneut ' +
        `umwandeln, oder das Logbuch mit dem Programm ${program} umwandeln, das das Dokument auf die ` +
        'Festplatte schreibt.',
      heldBytes: (held, size) => `Der Browser hält ${held} seiner ${size} Bytes.`,
      endDiffers: 'Seine letzten Bytes, zurückgelesen, sind nicht die geschriebenen.',
      browserSaid: (words) => `Der Browser meldete: ${words}`,
      readRefused: (words) => `Dieser Tauchgang ließ sich nicht aus dem Dokument zurücklesen: ${words}`,
      tableBroken: (words) => `Die Tabelle ließ sich nicht fertig zeigen: ${words}`,
      noInterval: 'keine',
      noAlarms: 'keine',
      alarmShort: {rbt: 'RBT', ascent: 'Aufstieg', deco: 'Deko', breath: 'Atmung'},
      alarmLegend: {rbt: 'RBT-Alarm (Restgrundzeit)', ascent: 'Aufstiegsalarm (zu schnell)',
        deco: 'Deko-Alarm', breath: 'Atemalarm'},
      showDive: (number) => `Profil von Tauchgang ${number} zeigen`,
      profileHeading: (number) => `Tiefenprofil von Tauchgang ${number}`,
      profileSummary: (number, minutes, depth, alarms) => `Tiefenprofil von Tauchgang ${number}: ` +
        `${minutes} min, größte Tiefe ${depth} m, ${alarms} ${alarms === 1 ? 'Alarm' : 'Alarme'}.`,
      timeAxis: 'Zeit (min)',
      depthAxis: 'Tiefe (m)',
      depthLine: 'Tiefe',
      alarmAt: (kind, minutes, depth) => `${kind} nach ${minutes} min in ${depth} m`,
      noProfileToShow: 'Dieser Tauchgang hat kein Profil.',
      consoleHeading: 'Konsole',
      consoleLabel: (name) => `Konsole der Umwandlung von ${name}`,
    },
    en: {
      intro: 'Converts the logbook (.log) of an Uwatec Aladin Air X into a UDCF (.udc) or UDDF ' +
        '(.uddf) document and shows its dives.',
      privacy: 'Everything happens in this browser: the file is not uploaded, and once loaded the ' +
        'page makes no request to any server.',
      logbookLabel: 'Logbook files',
      dropHint: 'or drop files anywhere on this page',
      languageLabel: 'Language',
      formatLabel: 'Document',
      convert: 'Convert',
      noFile: 'No logbook file chosen: please choose a file or drop one on the page first.',
      chosen: (names) => `Chosen: ${names.join(', ')}`,
      converting: (name, at, count) => count > 1 ?
        `Converting ${name} (${at} of ${count}) …` : `Converting ${name} …`,
      summary: (done, count) => `${done} of ${count} logbooks gave a document.`,
      done: (name, size) => `Done: ${name} (${size} bytes) can be saved.`,
      diveCount: (all, written) => `The logbook holds ${all} ${all === 1 ? 'dive' : 'dives'}, ` +
        `${written} of them with a profile and so in the document.`,
      endsIn: (dive, count, whole) => `The logbook ends in the middle of dive ${dive} of ${count}; ` +
        (whole === 0 ? 'no dive is complete.' :
          whole === 1 ? 'dive 1 is complete.' : `dives 1 to ${whole} are complete.`),
      wholeOffered: (name, size) => `${name} (${size} bytes) holds only these complete dives, ` +
        'not the whole logbook.',
      wholeWithoutProfile: 'None of them has a profile, so there is nothing to save.',
      nothingWhole: 'There is nothing to save.',
      endsInHeader: 'The logbook ends early, inside its file header: it holds no dive.',
      notFound: (path) => `The logbook ${path} was not found.`,
      noDot: 'As in the program, a name without a dot gets .log appended; ' +
        'please rename the file, for example to NAME.log.',
      unreadable: (name) => `The file ${name} cannot be opened: the browser could not read it. ` +
        'Was it moved, renamed or deleted after it was chosen?',
      folder: (name) => `${name} is a folder, not a logbook file: please choose or drop the logbook ` +
        'file (.log) itself, for example from inside this folder.',
      memory: (name) => `The browser did not give this page enough memory for ${name}. ` +
        'Close other tabs, or use the program kolvenbrisander instead.',
      logbookIsDocument: (name) => `The document would get the logbook's own name (${name}) and ` +
        'destroy it; please rename the file, for example to NAME.log.',
      otherFailure: 'The conversion failed; the console below tells why.',
      broken: (words) => `The conversion failed: ${words}`,
      notLoaded: 'The converter could not be loaded.',
      save: (name) => `Save ${name}`,
      saveWhole: (name) => `Save the complete dives: ${name}`,
      nextStep: 'Next step: import the document into a dive log program; in Subsurface choose ' +
        'Import, then Import log files, and pick the saved file. For Subsurface UDDF is the ' +
        'better choice: only with it do the tank pressures and the alarms arrive.',
      tableForUdcf: 'The table of the dives and their profiles are shown for the UDCF document.',
      divesHeading: 'Dives',
      tableCaption: (name) => `The dives in ${name}; choose one to see its profile`,
      columns: ['No.', 'Date', 'Time', 'Place', 'Max. depth (m)', 'Duration (min)', 'Water (°C)',
        'End pressure (bar)', 'Surface interval (min)', 'Alarms'],
      noProfile: 'No profile data: this dive is not in the document.',
      unreadableDive: 'This dive could not be read back from the document.',
      notKept: (name, size, program) => `The browser could not keep ${name} (${size} bytes) whole, so ` +
        'the page does not offer it for saving. Close other tabs and convert again, or convert the ' +
        `logbook with the program ${program}, which writes the document to disk.`,
      heldBytes: (held, size) => `The browser holds ${held} of its ${size} bytes.`,
      endDiffers: 'Its last bytes, read back, are not those written.',
      browserSaid: (words) => `The browser said: ${words}`,
      readRefused: (words) => `This dive could not be read back from the document: ${words}`,
      tableBroken: (words) => `The table could not be completed: ${words}`,
      noInterval: 'none',
      noAlarms: 'none',
      alarmShort: {rbt: 'RBT', ascent: 'ascent', deco: 'deco', breath: 'breath'},
      alarmLegend: {rbt: 'RBT alarm (remaining bottom time)', ascent: 'ascent alarm (too fast)',
        deco: 'deco alarm', breath: 'breathing alarm'},
      showDive: (number) => `Show the profile of dive ${number}`,
      profileHeading: (number) => `Depth profile of dive ${number}`,
      profileSummary: (number, minutes, depth, alarms) => `Depth profile of dive ${number}: ` +
        `${minutes} min, greatest depth ${depth} m, ${alarms} ${alarms === 1 ? 'alarm' : 'alarms'}.`,
      timeAxis: 'Time (min)',
      depthAxis: 'Depth (m)',
      depthLine: 'Depth',
      alarmAt: (kind, minutes, depth) => `${kind} at ${minutes} min, ${depth} m`,
      noProfileToShow: 'This dive has no profile.',
      consoleHeading: 'Console',
      consoleLabel: (name) => `Console of the conversion of ${name}`,
    },
  };

  const svgNamespace = 'http://www.w3.org/2000/svg';
  const converter = createKolvenbrisander();
  const decoder = new TextDecoder();

  const element = (id) => document.getElementById(id);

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
    return texts[element('language').value] || texts.en;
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

  // --- One conversion ------------------------------------------------------

  // Gathers the document's blocks as they leave the converter; every few
  // megabytes they are folded into a Blob, which the browser may keep on disk.
  class DocumentParts {
    constructor() {
      this.blobs = [];
      this.blocks = [];
      this.blockBytes = 0;
      this.end = new Uint8Array(0);  // the last bytes written, to check the document's end against
      this.take = (view) => {
        try {
          const block = view.slice();
          this.blocks.push(block);
          this.blockBytes += block.length;
          this.end = lastBytes([this.end, block]);
          if (this.blockBytes >= 32 * 1024 * 1024) {
            this.blobs.push(new Blob(this.blocks));
            this.blocks = [];
            this.blockBytes = 0;
          }
          return true;
        } catch {
          return false;  // the browser refused the memory: the converter's full medium
        }
      };
    }

    blob() {
      return new Blob([...this.blobs, ...this.blocks], {type: 'application/octet-stream'});
    }
  }

  // The last (up to) kEndCheckLength bytes of the arrays one after the other.
  const kEndCheckLength = 64;
  function lastBytes(arrays) {
    const end = new Uint8Array(kEndCheckLength);
    let at = kEndCheckLength;
    for (let index = arrays.length - 1; index >= 0 && at > 0; index--) {
      const array = arrays[index];
      const part = array.subarray(Math.max(0, array.length - at));
      at -= part.length;
      end.set(part, at);
    }
    return end.slice(at);
  }

  // The browser's own words for a failure, as it gave them.
  function browserWords(failure) {
    return failure && failure.name && failure.message ? `${failure.name}: ${failure.message}` : String(failure);
  }

  // Whether the browser holds the whole document in `blob`: its size is the
  // length written, and its last bytes, read back, are those written last.
  // A browser short of memory may accept a Blob and fail it later (Chromium
  // then saves 0 bytes): null when it is whole, or what the page says instead.
  async function heldWhole(blob, length, end) {
    if (blob.size !== length) {
      return (s) => s.heldBytes(blob.size, length);
    }
    try {
      const read = new Uint8Array(await blob.slice(length - end.length).arrayBuffer());
      if (read.length === end.length && read.every((byte, index) => byte === end[index])) {
        return null;
      }
      return (s) => s.endDiffers;
    } catch (failure) {
      return (s) => s.browserSaid(browserWords(failure));
    }
  }

  async function readChosenFile(file) {
    try {
      return {bytes: new Uint8Array(await file.arrayBuffer())};
    } catch (failure) {
      // An unreadable file is converted as a logbook that cannot be opened.
      return {bytes: null, memory: failure instanceof RangeError};
    }
  }

  // Converts one file; returns what its section shows.
  async function convertFile(module, file, english, format) {
    const folder = chosenFolders.has(file);
    const read = folder ? {bytes: null} : await readChosenFile(file);
    const parts = new DocumentParts();
    let result;
    try {
      result = module.convertLogbook({name: file.name, bytes: read.bytes, folder, english, format,
        onDocumentBlock: parts.take});
    } catch (failure) {
      result = {failure: String(failure && failure.message || failure)};
    }
    const outcome = {name: file.name, exitCode: result.exitCode ?? null, failure: result.failure || null,
      readFailed: read.bytes === null, memory: Boolean(read.memory), folder,
      transcript: result.transcript ? decoder.decode(result.transcript) : '',
      diagnostics: result.diagnostics ? decoder.decode(result.diagnostics) : '',
      earlyEnd: result.earlyEnd || null, blob: null, dives: []};
    // Dive n's text lies between marks n - 1 and n, empty for a dive without profile.
    const marks = result.diveMarks || [];
    for (let number = 1; number < marks.length; number++) {
      outcome.dives.push({number, from: marks[number - 1], to: marks[number],
        profile: marks[number] > marks[number - 1]});
    }
    // A document is offered only once the browser is known to hold it whole;
    // otherwise the page says so, and still lists the dives it can read.
    const program = format === 'uddf' ? 'kolvenbrisander-uddf' : 'kolvenbrisander';
    if (result.documentName) {
      outcome.blob = parts.blob();
      outcome.documentName = result.documentName;
      outcome.documentLength = result.documentLength;
      const notHeld = await heldWhole(outcome.blob, result.documentLength, parts.end);
      if (notHeld) {
        outcome.notKept = {name: result.documentName, size: result.documentLength, program, why: notHeld};
      } else {
        outcome.documentUrl = URL.createObjectURL(outcome.blob);
      }
    } else if (outcome.earlyEnd && outcome.earlyEnd.documentName) {
      // The converter's own text up to the end of the last whole dive and the
      // lines that close a finished document of just those dives (for UDDF
      // with the dive sites they link to), both as the converter gives them.
      const end = outcome.earlyEnd;
      outcome.blob = new Blob([parts.blob().slice(0, end.handedLength), end.unhandedText, end.closingText],
          {type: 'application/octet-stream'});
      if (outcome.dives.some((dive) => dive.profile)) {
        const length = end.handedLength + end.unhandedText.length + end.closingText.length;
        const notHeld = await heldWhole(outcome.blob, length, lastBytes([end.unhandedText, end.closingText]));
        if (notHeld) {
          outcome.notKept = {name: end.documentName, size: length, program, why: notHeld};
        } else {
          outcome.wholeName = end.documentName;
          outcome.wholeLength = length;
          outcome.wholeUrl = URL.createObjectURL(outcome.blob);
        }
      }
    }
    outcome.format = format;
    if (!outcome.blob || (format === 'uddf' && outcome.blob.size > kLargestWholeUddf)) {
      outcome.tableForUdcf = Boolean(outcome.blob);
      outcome.dives = [];  // no document to show them from, or one too large to read whole
    }
    return outcome;
  }

  // --- Reading the dives back from the document ----------------------------

  // Each dive's text of a UDCF document is parsed on its own, so that a
  // document of any size is read a dive at a time, and the page stays usable
  // in between. A UDDF document names its dive sites after all its dives, so
  // it is parsed whole, up to this size.
  const parser = new DOMParser();
  const kLargestWholeUddf = 16 * 1024 * 1024;

  async function readDive(outcome, dive) {
    if (outcome.format === 'uddf') {
      outcome.uddf = outcome.uddf || readUddf(outcome.blob);
      const uddf = await outcome.uddf;
      const element = uddf.dives.get(dive.number);
      return element ? parseUddfDive(dive.number, element, uddf.sites) : {number: dive.number, profile: true,
        unreadable: true};
    }
    const text = await outcome.blob.slice(dive.from, dive.to).text();
    return parseDive(dive.number, text);
  }

  // The dives of a UDDF document by their number, and its sites' names by id.
  async function readUddf(blob) {
    const xml = parser.parseFromString(await blob.text(), 'application/xml');
    const dives = new Map();
    const sites = new Map();
    if (xml.getElementsByTagName('parsererror').length === 0) {
      for (const dive of xml.getElementsByTagName('dive')) {
        const number = dive.getElementsByTagName('divenumber')[0];
        if (number) {
          dives.set(Number(number.textContent), dive);
        }
      }
      for (const site of xml.getElementsByTagName('site')) {
        const name = site.getElementsByTagName('name')[0];
        sites.set(site.getAttribute('id'), name ? name.textContent : '');
      }
    }
    return {dives, sites};
  }

  function parseUddfDive(number, dive, sites) {
    const first = (parent, tag) => parent && parent.getElementsByTagName(tag)[0];
    const value = (parent, tag) => {
      const node = first(parent, tag);
      return node ? node.textContent.trim() : '';
    };
    const before = first(dive, 'informationbeforedive');
    const [datePart = '', timePart = ''] = value(before, 'datetime').split('T');
    const [year, month, day] = datePart.split('-').map(Number);
    const [hour, minute] = timePart.split(':').map(Number);
    const link = first(before, 'link');
    const interval = first(before, 'surfaceintervalbeforedive');
    const samples = [];
    for (const waypoint of dive.getElementsByTagName('waypoint')) {
      samples.push({depth: Number(value(waypoint, 'depth')), minutes: Number(value(waypoint, 'divetime')) / 60,
        alarms: [...waypoint.getElementsByTagName('alarm')].map((alarm) => alarm.textContent.trim())});
    }
    const kelvin = value(dive, 'lowesttemperature');
    return summarise({
      number,
      profile: true,
      year, month, day, hour, minute,
      place: (link && sites.get(link.getAttribute('ref'))) || '',
      interval: !interval || first(interval, 'infinity') ? null : Number(value(interval, 'passedtime')) / 60,
      temperature: kelvin === '' ? NaN : Number(kelvin) - 273.15,
      endPressure: Number(value(dive, 'tankpressureend')) / 100000,
      samples,
      minutes: samples.length > 0 ? samples[samples.length - 1].minutes : 0,
    });
  }

  // The dive's start as a calendar moment: its date at midnight plus the
  // logbook's start time, which may lie outside the day (hour 24 or more, a
  // negative minute) and then falls on another day, as in the UDDF document.
  function startMoment(year, month, day, hour, minute) {
    // (The logbook's years start at 1600, so Date.UTC never takes one for 19xx.)
    const start = new Date(Date.UTC(year, month - 1, day, 0, hour * 60 + minute));
    return {year: start.getUTCFullYear(), month: start.getUTCMonth() + 1, day: start.getUTCDate(),
      hour: start.getUTCHours(), minute: start.getUTCMinutes()};
  }

  // The greatest depth and the alarms by kind of a dive's samples.
  function summarise(dive) {
    const alarms = {rbt: 0, ascent: 0, deco: 0, breath: 0};
    let greatest = 0;
    for (const sample of dive.samples) {
      greatest = Math.max(greatest, sample.depth);
      for (const kind of sample.alarms) {
        alarms[kind] = (alarms[kind] || 0) + 1;
      }
    }
    return {...dive, greatest, alarms};
  }

  function parseDive(number, text) {
    const xml = parser.parseFromString(text, 'application/xml');
    const dive = xml.documentElement;
    if (xml.getElementsByTagName('parsererror').length > 0 || dive.tagName !== 'dive') {
      return {number, profile: true, unreadable: true};
    }
    const first = (parent, tag) => parent.getElementsByTagName(tag)[0];
    const value = (parent, tag) => {
      const node = first(parent, tag);
      return node ? node.textContent.trim() : '';
    };
    const date = first(dive, 'date');
    const time = first(dive, 'time');
    const samples = [];
    const samplesElement = first(dive, 'samples');
    let delta = 0;
    if (samplesElement) {
      delta = Number(value(samplesElement, 'delta'));
      for (let node = samplesElement.firstElementChild; node; node = node.nextElementSibling) {
        if (node.tagName === 'd') {
          samples.push({depth: Number(node.textContent), minutes: samples.length * delta / 60, alarms: []});
        } else if (node.tagName === 'alarm' && samples.length > 0) {
          samples[samples.length - 1].alarms.push(node.textContent.trim());
        }
      }
    }
    const interval = value(dive, 'surfaceinterval');
    const place = first(dive, 'place');
    return summarise({
      number,
      profile: true,
      ...startMoment(Number(value(date, 'year')), Number(value(date, 'month')), Number(value(date, 'day')),
          Number(value(time, 'hour')), Number(value(time, 'minute'))),
      place: place ? place.textContent : '',
      interval: interval === 'infinity' ? null : Number(interval),
      temperature: Number(value(dive, 'temperature')),
      endPressure: Number(value(first(dive, 'tank'), 'pend')) / 100000,
      samples,
      minutes: samples.length > 1 ? (samples.length - 1) * delta / 60 : 0,
    });
  }

  // --- Showing a logbook ---------------------------------------------------

  const pad = (number, width) => String(number).padStart(width, '0');
  const oneDecimal = (number) => (Math.round(number * 10) / 10).toString();

  function cells(dive, s) {
    const alarmWords = alarmKinds.filter((kind) => dive.alarms[kind] > 0)
        .map((kind) => `${s.alarmShort[kind]} ${dive.alarms[kind]}`);
    return {
      date: `${pad(dive.year, 4)}-${pad(dive.month, 2)}-${pad(dive.day, 2)}`,
      time: `${pad(dive.hour, 2)}:${pad(dive.minute, 2)}`,
      place: dive.place,
      depth: dive.greatest.toFixed(1),
      duration: oneDecimal(dive.minutes),
      temperature: oneDecimal(dive.temperature),
      pend: oneDecimal(dive.endPressure),
      interval: dive.interval === null ? s.noInterval : oneDecimal(dive.interval),
      alarms: alarmWords.length > 0 ? alarmWords.join(', ') : s.noAlarms,
    };
  }

  function make(tag, properties = {}, children = []) {
    const node = document.createElement(tag);
    for (const [key, value] of Object.entries(properties)) {
      if (key === 'text') {
        node.textContent = value;
      } else if (key.startsWith('data-') || key.startsWith('aria-') || key === 'role' || key === 'tabindex') {
        node.setAttribute(key, value);
      } else {
        node[key] = value;
      }
    }
    node.append(...children);
    return node;
  }

  function notKeptWords(kept, s) {
    return [s.notKept(kept.name, kept.size, kept.program), kept.why(s)];
  }

  function outcomeWords(outcome, s) {
    const lines = [];
    let hint = false;
    const end = outcome.earlyEnd;
    if (outcome.failure) {
      lines.push(s.broken(outcome.failure));
    } else if (outcome.documentUrl || (outcome.notKept && !end)) {
      if (outcome.documentUrl) {
        lines.push(s.done(outcome.documentName, outcome.documentLength));
      } else {
        lines.push(...notKeptWords(outcome.notKept, s));
      }
      const written = outcome.dives.filter((dive) => dive.profile).length;
      if (outcome.tableForUdcf) {
        lines.push(s.tableForUdcf);
      } else {
        lines.push(s.diveCount(outcome.dives.length, written));
      }
    } else if (outcome.memory || outcome.exitCode === 12 || outcome.exitCode === 101) {
      lines.push(s.memory(outcome.name));
    } else if (outcome.exitCode === 100 && end) {
      lines.push(s.endsIn(end.dive, end.diveCount, end.wholeDives));
      if (outcome.wholeUrl || outcome.notKept) {
        lines.push(...(outcome.wholeUrl ? [s.wholeOffered(outcome.wholeName, outcome.wholeLength)] :
          notKeptWords(outcome.notKept, s)));
        if (outcome.tableForUdcf) {
          lines.push(s.tableForUdcf);
        }
      } else {
        lines.push(end.wholeDives > 0 ? s.wholeWithoutProfile : s.nothingWhole);
      }
    } else if (outcome.exitCode === 100) {
      lines.push(s.endsInHeader);
    } else if (outcome.folder && (outcome.exitCode === 21 || outcome.exitCode === 2)) {
      lines.push(s.folder(outcome.name));  // 2: a folder without a dot, looked for as NAME.log
    } else if (outcome.exitCode === 2 && outcome.readFailed) {
      lines.push(s.unreadable(outcome.name));
    } else if (outcome.exitCode === 2) {
      hint = !outcome.name.includes('.');
      lines.push(s.notFound(hint ? `${outcome.name}.log` : outcome.name));
    } else if (outcome.exitCode === 22) {
      lines.push(s.logbookIsDocument(outcome.name));
    } else {
      lines.push(s.otherFailure);
    }
    return {lines, hint};
  }

  function sectionState(outcome) {
    if (outcome.documentUrl) {
      return 'done';
    }
    return outcome.earlyEnd && outcome.earlyEnd.wholeDives > 0 ? 'incomplete' : 'failed';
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
                Object.assign(dive, await readDive(outcome, dive));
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

  // The table of a logbook's dives, to which add() appends the rows as the
  // dives are read.
  function diveTable(outcome, s, onChoose) {
    const header = make('tr', {}, s.columns.map((title) => make('th', {scope: 'col', text: title})));
    const body = make('tbody');
    const add = (dive) => {
      const button = make('button', {type: 'button', className: 'choose', text: String(dive.number),
        'aria-label': s.showDive(dive.number), 'aria-pressed': 'false'});
      const row = make('tr', {'data-dive': String(dive.number)}, [make('th', {scope: 'row'}, [button])]);
      if (!dive.profile || dive.unreadable) {
        row.dataset.profile = 'none';
        row.append(make('td', {colSpan: s.columns.length - 1, className: 'no-profile',
          text: dive.readFailure ? s.readRefused(dive.readFailure) : dive.unreadable ? s.unreadableDive : s.noProfile}));
      } else {
        const values = cells(dive, s);
        for (const field of Object.keys(values)) {
          row.append(make('td', {'data-field': field, text: values[field]}));
        }
        const alarmCell = row.lastElementChild;
        for (const kind of alarmKinds) {
          alarmCell.dataset[kind] = String(dive.alarms[kind]);
        }
      }
      row.addEventListener('click', () => onChoose(dive));
      body.append(row);
    };
    // Up and down move through the dives as through a list.
    body.addEventListener('keydown', (event) => {
      if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') {
        return;
      }
      const row = event.target.closest('tr');
      const next = event.key === 'ArrowDown' ? row.nextElementSibling : row.previousElementSibling;
      if (next) {
        event.preventDefault();
        next.querySelector('button').focus();
        next.click();
      }
    });
    const table = make('table', {}, [make('caption', {text: s.tableCaption(outcome.name)}),
      make('thead', {}, [header]), body]);
    const box = make('div', {className: 'table-box', role: 'region', tabindex: '0',
      'aria-label': s.tableCaption(outcome.name)}, [table]);
    return {box, add};
  }

  // --- The depth profile ---------------------------------------------------

  // A step for about `count` ticks over `range`: 1, 2 or 5 times a power of ten.
  function tickStep(range, count) {
    const rough = range / count;
    const power = 10 ** Math.floor(Math.log10(rough));
    for (const factor of [1, 2, 5, 10]) {
      if (factor * power >= rough) {
        return factor * power;
      }
    }
    return 10 * power;
  }

  function svg(tag, attributes = {}, text = null) {
    const node = document.createElementNS(svgNamespace, tag);
    for (const [key, value] of Object.entries(attributes)) {
      node.setAttribute(key, String(value));
    }
    if (text !== null) {
      node.textContent = text;
    }
    return node;
  }

  // The shape of each kind of alarm mark, centred on 0,0: told apart by shape,
  // not by colour alone.
  const markShapes = {
    rbt: 'M0,-5A5,5 0 1,1 0,5A5,5 0 1,1 0,-5Z',  // circle
    ascent: 'M0,-6L5.5,4.5L-5.5,4.5Z',             // triangle pointing up
    deco: 'M-4.5,-4.5H4.5V4.5H-4.5Z',              // square
    breath: 'M0,-6L6,0L0,6L-6,0Z',                 // diamond
  };

  function markIcon(kind) {
    const icon = svg('svg', {viewBox: '-7 -7 14 14', width: 14, height: 14, 'aria-hidden': 'true'});
    icon.append(svg('path', {d: markShapes[kind], class: `mark mark-${kind}`}));
    return icon;
  }

  async function showProfile(figure, outcome, dive, s) {
    const section = figure.closest('section');
    for (const row of section.querySelectorAll('tr[data-dive]')) {
      const chosen = row.dataset.dive === String(dive.number);
      row.classList.toggle('chosen', chosen);
      row.querySelector('button').setAttribute('aria-pressed', String(chosen));
    }
    figure.dataset.showing = String(dive.number);
    let samples = [];
    let readFailure = dive.readFailure;
    if (dive.profile && !dive.unreadable) {
      try {
        samples = (await readDive(outcome, dive)).samples;
      } catch (failure) {
        readFailure = browserWords(failure);
      }
      if (figure.dataset.showing !== String(dive.number)) {
        return;  // another dive was chosen meanwhile
      }
    }
    figure.replaceChildren();
    if (!dive.profile || dive.unreadable || readFailure) {
      figure.append(make('figcaption', {text: `${s.profileHeading(dive.number)}: ` +
        (readFailure ? s.readRefused(readFailure) : s.noProfileToShow)}));
      return;
    }
    const width = Math.max(320, Math.round(figure.clientWidth || 720));
    const height = 280;
    const margin = {left: 52, right: 14, top: 14, bottom: 44};
    const plotWidth = width - margin.left - margin.right;
    const plotHeight = height - margin.top - margin.bottom;
    const totalMinutes = Math.max(dive.minutes, 1);
    const timeStep = tickStep(totalMinutes, Math.max(3, Math.floor(plotWidth / 70)));
    const timeEnd = Math.ceil(totalMinutes / timeStep) * timeStep;
    const depthStep = tickStep(Math.max(dive.greatest, 1), 5);
    const depthEnd = Math.max(Math.ceil(dive.greatest / depthStep), 1) * depthStep;
    const x = (minutes) => margin.left + minutes / timeEnd * plotWidth;
    const y = (depth) => margin.top + depth / depthEnd * plotHeight;
    const minutesAt = (index) => samples[index].minutes;

    const alarmCount = alarmKinds.reduce((sum, kind) => sum + dive.alarms[kind], 0);
    const summary = s.profileSummary(dive.number, oneDecimal(dive.minutes), dive.greatest.toFixed(1), alarmCount);
    const titleId = `${figure.closest('section')?.getAttribute('aria-labelledby') ?? 'dive'}-profile`;
    const picture = svg('svg', {'data-profile': dive.number, 'data-samples': samples.length,
      viewBox: `0 0 ${width} ${height}`, role: 'img', 'aria-labelledby': titleId, class: 'chart'});
    picture.append(svg('title', {id: titleId}, summary));

    const axes = svg('g', {class: 'axes'});
    for (let depth = 0; depth <= depthEnd + 1e-9; depth += depthStep) {
      axes.append(svg('line', {x1: margin.left, x2: width - margin.right, y1: y(depth), y2: y(depth), class: 'grid'}));
      axes.append(svg('text', {x: margin.left - 6, y: y(depth) + 4, 'text-anchor': 'end'}, oneDecimal(depth)));
    }
    for (let minutes = 0; minutes <= timeEnd + 1e-9; minutes += timeStep) {
      axes.append(svg('line', {x1: x(minutes), x2: x(minutes), y1: margin.top, y2: height - margin.bottom, class: 'grid'}));
      axes.append(svg('text', {x: x(minutes), y: height - margin.bottom + 16, 'text-anchor': 'middle'},
          oneDecimal(minutes)));
    }
    axes.append(svg('text', {x: margin.left + plotWidth / 2, y: height - 6, 'text-anchor': 'middle',
      class: 'axis-title'}, s.timeAxis));
    axes.append(svg('text', {x: 14, y: margin.top + plotHeight / 2, 'text-anchor': 'middle', class: 'axis-title',
      transform: `rotate(-90 14 ${margin.top + plotHeight / 2})`}, s.depthAxis));
    picture.append(axes);

    const points = samples.map((sample, index) => `${x(minutesAt(index)).toFixed(1)},${y(sample.depth).toFixed(1)}`);
    picture.append(svg('polyline', {points: points.join(' '), class: 'depth'}));

    const marks = svg('g', {class: 'marks'});
    samples.forEach((sample, index) => {
      sample.alarms.forEach((kind, order) => {
        if (!markShapes[kind]) {
          return;
        }
        // Several alarms of one sample stand one above the other.
        const mark = svg('path', {d: markShapes[kind], 'data-alarm': kind, class: `mark mark-${kind}`,
          transform: `translate(${x(minutesAt(index)).toFixed(1)} ${(y(sample.depth) - order * 13).toFixed(1)})`});
        mark.append(svg('title', {}, s.alarmAt(s.alarmLegend[kind], oneDecimal(minutesAt(index)),
            sample.depth.toFixed(1))));
        marks.append(mark);
      });
    });
    picture.append(marks);

    const legend = make('ul', {className: 'legend'}, [
      make('li', {}, [lineIcon(), ` ${s.depthLine}`]),
      ...alarmKinds.map((kind) => make('li', {}, [markIcon(kind), ` ${s.alarmLegend[kind]}`])),
    ]);
    figure.append(picture, make('figcaption', {}, [make('span', {className: 'profile-title',
      text: s.profileHeading(dive.number)}), legend]));
  }

  function lineIcon() {
    const icon = svg('svg', {viewBox: '0 0 20 10', width: 20, height: 10, 'aria-hidden': 'true'});
    icon.append(svg('line', {x1: 0, y1: 5, x2: 20, y2: 5, class: 'depth'}));
    return icon;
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
        const entry = {outcome: await convertFile(module, file, english, format)};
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

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', start);
  } else {
    start();
  }
})();
