// The page's words in both languages: each text by its key, either a string
// or a function of the values it speaks of. The keys of the page's fixed
// texts are the data-text attributes of index.html.

import {intervalText as hoursAndMinutes} from './format.mjs';

export const texts = {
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
    summary: (counts) => `${counts.all} Logbücher: ` + [
      counts.done > 0 && `${counts.done} ganz umgewandelt`,
      counts.incomplete > 0 && `${counts.incomplete} ${counts.incomplete === 1 ? 'endet' : 'enden'} vorzeitig ` +
        '(die vollständigen Tauchgänge lassen sich speichern)',
      counts.failed > 0 && `${counts.failed} ohne Dokument`,
    ].filter(Boolean).join(', ') + '.',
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
      'Subsurface mit „Importieren“ (Import), „Logdateien importieren“ (Import log files) und ' +
      'der gespeicherten Datei. ' +
      'Für Subsurface ist UDDF die bessere Wahl: nur damit kommen Flaschendrücke und Alarme an.',
    noProfile: 'Keine Profildaten: dieser Tauchgang steht in keinem Dokument.',
    notKept: (name, size, program) => `Der Browser konnte ${name} (${size} Bytes) nicht vollständig ` +
      'behalten; die Seite bietet es darum nicht zum Speichern an. Andere Tabs schließen und erneut ' +
      `umwandeln, oder das Logbuch mit dem Programm ${program} umwandeln, das das Dokument auf die ` +
      'Festplatte schreibt.',
    heldBytes: (held, size) => `Der Browser hält ${held} seiner ${size} Bytes.`,
    endDiffers: 'Seine letzten Bytes, zurückgelesen, sind nicht die geschriebenen.',
    browserSaid: (words) => `Der Browser meldete: ${words}`,
    profileRefused: (words) => `Das Profil dieses Tauchgangs ließ sich nicht lesen: ${words}`,
    tableBroken: (words) => `Die Liste ließ sich nicht fertig zeigen: ${words}`,
    listCaption: 'Alle Tauchgänge, nach ihrem Beginn; einen wählen, um sein Profil zu sehen',
    listColumns: {number: 'Nr.', date: 'Datum', time: 'Zeit', place: 'Ort, Logbuch', depth: 'Tiefe (m)',
      duration: 'Dauer (min)', temperature: 'Wasser (°C)', pend: 'Enddruck (bar)', interval: 'Pause (h:mm)',
      alarms: 'Alarme (wie oft, m:ss)'},
    inLogbook: (name, number) => `${name}, Tauchgang\u00a0${number}`,
    inLogbooks: (count) => `in ${count} Logbüchern`,
    diveSummary: ({dives, minutes, deepest, first, last}) => [
      `${dives} ${dives === 1 ? 'Tauchgang' : 'Tauchgänge'}, ${hoursAndMinutes(minutes)}\u00a0h unter Wasser`,
      deepest && `der tiefste ${deepest.depth}\u00a0m${deepest.number === null ? '' : ` (Nr.\u00a0${deepest.number})`}`,
      first && (first === last ? first : `${first} bis ${last}`),
    ].filter(Boolean).join('; ') + '.',
    saveList: (name) => `Liste als Tabelle: ${name}`,
    csvColumns: {number: 'Nr.', date: 'Datum', time: 'Zeit', place: 'Ort', logbooks: 'Logbücher',
      depth: 'Größte Tiefe (m)', duration: 'Dauer (min)', temperature: 'Wassertemperatur (°C)',
      pend: 'Enddruck (bar)', interval: 'Oberflächenpause (min)', altitude: 'Höhe (m)',
      rbt: 'RBT-Alarme: Beginn (Dauer), m:ss', ascent: 'Aufstiegsalarme: Beginn (Dauer), m:ss',
      deco: 'Deko-Alarme: Beginn (Dauer), m:ss', breath: 'Atemalarme: Beginn (Dauer), m:ss',
      workload: 'Arbeitsbelastung: Zeit (Marke), m:ss'},
    copyCut: (names) => `eine Kopie abgeschnitten (${names.join(', ')})`,
    cutDive: (name) => `${name} endet in diesem Tauchgang: er steht in keinem Dokument.`,
    allDives: (name, size) => `Alle Tauchgänge in einem Dokument speichern: ${name} (${size} Bytes)`,
    allDivesCount: (count) => `${count} ${count === 1 ? 'Tauchgang' : 'verschiedene Tauchgänge'} mit Profil, jeder einmal.`,
    allDivesTooMany: (count) => `Ein Dokument fasst höchstens 65535 Tauchgänge, die gewählten Logbücher ` +
      `enthalten aber ${count} verschiedene Tauchgänge mit Profil: darum gibt es kein Dokument aller ` +
      'Tauchgänge. Logbücher mit zusammen höchstens 65535 solchen Tauchgängen lassen sich gemeinsam umwandeln.',
    allDivesMemory: (name, listToo) => `Der Browser hat dieser Seite nicht genug Speicher für das Dokument aller ` +
      `Tauchgänge (${name})${listToo ? ' und die Liste ihrer Tauchgänge' : ''} gegeben.`,
    allDivesBroken: (words) => `Weder das Dokument aller Tauchgänge noch die Liste ihrer Tauchgänge ließ sich ` +
      `erstellen: ${words}`,
    allDivesNotMade: (name) => `Das Dokument aller Tauchgänge (${name}) ließ sich nicht erstellen.`,
    allDivesNotKept: (name, size) => `Der Browser konnte das Dokument aller Tauchgänge, ${name} (${size} Bytes), ` +
      'nicht vollständig behalten; die Seite bietet es darum nicht zum Speichern an.',
    allDivesAdvice: 'Andere Tabs schließen und erneut umwandeln, weniger Logbücher auf einmal umwandeln oder ' +
      'einen anderen Browser verwenden.',
    ownDocumentsOffered: 'Die eigenen Dokumente der Logbücher lassen sich weiterhin speichern.',
    noInterval: 'keine',
    noAlarms: 'keine',
    alarmShort: {rbt: 'RBT', ascent: 'Aufstieg', deco: 'Deko', breath: 'Atmung'},
    alarmLegend: {rbt: 'RBT-Alarm (Restgrundzeit)', ascent: 'Aufstiegsalarm (zu schnell)',
      deco: 'Deko-Alarm', breath: 'Atemalarm'},
    showDive: (number, where) => number === null ? `${where} zeigen` : `Profil von Tauchgang ${number} zeigen (${where})`,
    profileHeading: (number, date, time, place, where) => `${number === null ? '' : `Tauchgang ${number}, `}` +
      `${date} ${time}${place ? `, ${place}` : ''} (${where})`,
    profileSummary: (number, where, minutes, depth, alarms) => `Tiefenprofil von ${number === null ? where : `Tauchgang ${number}`}: ` +
      `${minutes} min, größte Tiefe ${depth} m, ${alarms} ${alarms === 1 ? 'Alarm' : 'Alarme'}.`,
    timeAxis: 'Zeit (min)',
    depthAxis: 'Tiefe (m)',
    depthLine: 'Tiefe',
    alarmAt: (kind, at, depth, lasted) => `${kind} nach ${at} min in ${depth} m, ${lasted} min lang`,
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
    summary: (counts) => `${counts.all} logbooks: ` + [
      counts.done > 0 && `${counts.done} converted whole`,
      counts.incomplete > 0 && `${counts.incomplete} ${counts.incomplete === 1 ? 'ends' : 'end'} early ` +
        '(the complete dives can be saved)',
      counts.failed > 0 && `${counts.failed} with no document`,
    ].filter(Boolean).join(', ') + '.',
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
    noProfile: 'No profile data: this dive is in no document.',
    notKept: (name, size, program) => `The browser could not keep ${name} (${size} bytes) whole, so ` +
      'the page does not offer it for saving. Close other tabs and convert again, or convert the ' +
      `logbook with the program ${program}, which writes the document to disk.`,
    heldBytes: (held, size) => `The browser holds ${held} of its ${size} bytes.`,
    endDiffers: 'Its last bytes, read back, are not those written.',
    browserSaid: (words) => `The browser said: ${words}`,
    profileRefused: (words) => `The profile of this dive could not be read: ${words}`,
    tableBroken: (words) => `The list could not be completed: ${words}`,
    listCaption: 'All dives, in the order of their start; choose one to see its profile',
    listColumns: {number: 'No.', date: 'Date', time: 'Time', place: 'Place, logbook', depth: 'Depth (m)',
      duration: 'Duration (min)', temperature: 'Water (°C)', pend: 'End pressure (bar)', interval: 'Interval (h:mm)',
      alarms: 'Alarms (how often, m:ss)'},
    inLogbook: (name, number) => `${name}, dive\u00a0${number}`,
    inLogbooks: (count) => `in ${count} logbooks`,
    diveSummary: ({dives, minutes, deepest, first, last}) => [
      `${dives} ${dives === 1 ? 'dive' : 'dives'}, ${hoursAndMinutes(minutes)}\u00a0h under water`,
      deepest && `deepest ${deepest.depth}\u00a0m${deepest.number === null ? '' : ` (no.\u00a0${deepest.number})`}`,
      first && (first === last ? first : `${first} to ${last}`),
    ].filter(Boolean).join('; ') + '.',
    saveList: (name) => `List as a spreadsheet: ${name}`,
    csvColumns: {number: 'No.', date: 'Date', time: 'Time', place: 'Place', logbooks: 'Logbooks',
      depth: 'Greatest depth (m)', duration: 'Duration (min)', temperature: 'Water temperature (°C)',
      pend: 'End pressure (bar)', interval: 'Surface interval (min)', altitude: 'Altitude (m)',
      rbt: 'RBT alarms: onset (length), m:ss', ascent: 'Ascent alarms: onset (length), m:ss',
      deco: 'Deco alarms: onset (length), m:ss', breath: 'Breathing alarms: onset (length), m:ss',
      workload: 'Workload marks: time (mark), m:ss'},
    copyCut: (names) => `one copy cut (${names.join(', ')})`,
    cutDive: (name) => `${name} ends inside this dive: it is in no document.`,
    allDives: (name, size) => `Save all dives in one document: ${name} (${size} bytes)`,
    allDivesCount: (count) => `${count} distinct ${count === 1 ? 'dive' : 'dives'} with a profile, each once.`,
    allDivesTooMany: (count) => `One document holds at most 65535 dives, but the chosen logbooks hold ${count} ` +
      'distinct dives with a profile, so there is no document of all dives. Logbooks that together hold at ' +
      'most 65535 such dives can be converted together.',
    allDivesMemory: (name, listToo) => `The browser did not give this page enough memory for the document of all ` +
      `dives (${name})${listToo ? ' or for the list of their dives' : ''}.`,
    allDivesBroken: (words) => `Neither the document of all dives nor the list of their dives could be made: ${words}`,
    allDivesNotMade: (name) => `The document of all dives (${name}) could not be made.`,
    allDivesNotKept: (name, size) => `The browser could not keep the document of all dives, ${name} (${size} bytes), ` +
      'whole, so the page does not offer it for saving.',
    allDivesAdvice: 'Close other tabs and convert again, convert fewer logbooks at once, or use another browser.',
    ownDocumentsOffered: 'Each logbook\'s own document can still be saved.',
    noInterval: 'none',
    noAlarms: 'none',
    alarmShort: {rbt: 'RBT', ascent: 'ascent', deco: 'deco', breath: 'breath'},
    alarmLegend: {rbt: 'RBT alarm (remaining bottom time)', ascent: 'ascent alarm (too fast)',
      deco: 'deco alarm', breath: 'breathing alarm'},
    showDive: (number, where) => number === null ? `Show ${where}` : `Show the profile of dive ${number} (${where})`,
    profileHeading: (number, date, time, place, where) => `${number === null ? '' : `Dive ${number}, `}` +
      `${date} ${time}${place ? `, ${place}` : ''} (${where})`,
    profileSummary: (number, where, minutes, depth, alarms) => `Depth profile of ${number === null ? where : `dive ${number}`}: ` +
      `${minutes} min, greatest depth ${depth} m, ${alarms} ${alarms === 1 ? 'alarm' : 'alarms'}.`,
    timeAxis: 'Time (min)',
    depthAxis: 'Depth (m)',
    depthLine: 'Depth',
    alarmAt: (kind, at, depth, lasted) => `${kind} at ${at} min, ${depth} m, for ${lasted} min`,
    noProfileToShow: 'This dive has no profile.',
    consoleHeading: 'Console',
    consoleLabel: (name) => `Console of the conversion of ${name}`,
  },
};

// The texts of `language` ('de' or 'en'), English for any other.
export function textsFor(language) {
  return texts[language] || texts.en;
}
