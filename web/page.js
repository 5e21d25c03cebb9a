// The page's own script, joined to the end of kolvenbrisander.js by the
// build. It wires the controls to convertLogbook and does nothing outside a
// browser, so Node loads the same file for the tests.
(function () {
  'use strict';
  if (typeof document === 'undefined') {
    return;
  }

  const texts = {
    de: {
      intro: 'Wandelt das Logbuch (.log) eines Uwatec Aladin Air X in ein UDCF-Dokument (.udc) um.',
      privacy: 'Alles geschieht in diesem Browser: die Datei wird nicht hochgeladen, und nach dem ' +
        'Laden stellt die Seite keine Anfrage an einen Server.',
      logbookLabel: 'Logbuch-Datei',
      dropHint: 'oder die Datei irgendwo auf diese Seite ziehen',
      languageLabel: 'Sprache',
      formatLabel: 'Dokument',
      convert: 'Umwandeln',
      transcriptHeading: 'Konsole',
      noFile: 'Keine Logbuch-Datei gewählt: bitte zuerst eine Datei wählen oder auf die Seite ziehen.',
      chosen: (name) => `Gewählt: ${name}`,
      converting: 'Wird umgewandelt …',
      done: (name, size) => `Fertig: ${name} (${size} Bytes) kann gespeichert werden.`,
      failed: (code) => `Kein Dokument: die Umwandlung endete mit dem Exit-Code ${code}.`,
      noDot: 'Ein Name ohne Punkt bekommt wie im Programm die Endung .log angehängt; ' +
        'bitte die Datei umbenennen, etwa in NAME.log.',
      save: (name) => `${name} speichern`,
      broken: (words) => `Die Umwandlung ist gescheitert: ${words}`,
      notLoaded: 'Der Umwandler konnte nicht geladen werden.',
    },
    en: {
      intro: 'Converts the logbook (.log) of an Uwatec Aladin Air X into a UDCF document (.udc).',
      privacy: 'Everything happens in this browser: the file is not uploaded, and once loaded the ' +
        'page makes no request to any server.',
      logbookLabel: 'Logbook file',
      dropHint: 'or drop the file anywhere on this page',
      languageLabel: 'Language',
      formatLabel: 'Document',
      convert: 'Convert',
      transcriptHeading: 'Console',
      noFile: 'No logbook file chosen: please choose a file or drop one on the page first.',
      chosen: (name) => `Chosen: ${name}`,
      converting: 'Converting …',
      done: (name, size) => `Done: ${name} (${size} bytes) can be saved.`,
      failed: (code) => `No document: the conversion ended with exit code ${code}.`,
      noDot: 'As in the program, a name without a dot gets .log appended; ' +
        'please rename the file, for example to NAME.log.',
      save: (name) => `Save ${name}`,
      broken: (words) => `The conversion failed: ${words}`,
      notLoaded: 'The converter could not be loaded.',
    },
  };

  const converter = createKolvenbrisander();
  const decoder = new TextDecoder();
  let chosenFile = null;
  let documentUrl = null;

  const element = (id) => document.getElementById(id);

  function say() {
    return texts[element('language').value] || texts.de;
  }

  function showLanguage() {
    const language = element('language').value;
    document.documentElement.lang = language;
    for (const node of document.querySelectorAll('[data-text]')) {
      node.textContent = say()[node.dataset.text];
    }
  }

  function setStatus(text) {
    element('status').textContent = text;
  }

  // For scripts that drive the page: loading, ready, converting, converted
  // (a document is offered), failed (the run ended without one), no-file.
  function setState(state) {
    document.body.dataset.state = state;
  }

  function withdrawDownload() {
    const link = element('download');
    link.hidden = true;
    link.removeAttribute('href');
    link.removeAttribute('download');
    link.textContent = '';
    if (documentUrl) {
      URL.revokeObjectURL(documentUrl);
      documentUrl = null;
    }
  }

  function offerDownload(name, bytes) {
    const link = element('download');
    documentUrl = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
    link.href = documentUrl;
    link.download = name;
    link.textContent = say().save(name);
    link.hidden = false;
  }

  // Standard output and standard error in the order a terminal shows them:
  // the plain-words line always comes last.
  function showTranscript(screen, diagnostics) {
    const transcript = element('transcript');
    transcript.textContent = screen;
    if (diagnostics) {
      const line = document.createElement('span');
      line.className = 'diagnostic';
      line.textContent = diagnostics;
      transcript.append(line);
    }
  }

  function choose(file) {
    chosenFile = file || null;
    withdrawDownload();
    setStatus(chosenFile ? say().chosen(chosenFile.name) : '');
  }

  async function readChosenFile(file) {
    try {
      return new Uint8Array(await file.arrayBuffer());
    } catch {
      return null;  // converted as a logbook that cannot be opened
    }
  }

  async function convert() {
    withdrawDownload();
    if (!chosenFile) {
      showTranscript(say().noFile, '');
      setStatus(say().noFile);
      setState('no-file');
      return;
    }
    const file = chosenFile;
    const english = element('language').value === 'en';
    // 'udcf' or 'uddf', the document of kolvenbrisander or kolvenbrisander-uddf.
    const format = element('format').value;
    setStatus(say().converting);
    setState('converting');
    let module;
    try {
      module = await converter;
    } catch {
      setStatus(say().notLoaded);
      setState('failed');
      return;
    }
    const bytes = await readChosenFile(file);
    const result = module.convertLogbook({name: file.name, bytes, english, format});
    if (result.failure) {
      showTranscript('', '');
      setStatus(say().broken(result.failure));
      setState('failed');
      return;
    }
    showTranscript(decoder.decode(result.transcript), decoder.decode(result.diagnostics));
    if (result.document) {
      offerDownload(result.documentName, result.document);
      setStatus(say().done(result.documentName, result.document.length));
      setState('converted');
    } else {
      const noDot = result.exitCode !== 0 && !file.name.includes('.');
      setStatus(say().failed(result.exitCode) + (noDot ? ' ' + say().noDot : ''));
      setState('failed');
    }
  }

  function start() {
    const input = element('logbook');
    input.addEventListener('change', () => choose(input.files[0]));
    element('language').addEventListener('change', showLanguage);
    element('convert').addEventListener('click', convert);

    // A file dropped anywhere is the logbook; the browser would open it instead.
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
      if (!files || files.length === 0) {
        return;
      }
      try {
        input.files = files;  // the file input shows the dropped name
      } catch {
        // Older browsers cannot set it; the page keeps the file itself.
      }
      choose(files[0]);
    });

    showLanguage();
    setState('loading');
    converter.then(() => {
      if (document.body.dataset.state === 'loading') {
        setState('ready');
      }
    }, () => {
      setStatus(say().notLoaded);
      setState('failed');
    });
    if (input.files.length > 0) {
      choose(input.files[0]);  // kept by the browser across a reload
    }
  }

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', start);
  } else {
    start();
  }
})();
