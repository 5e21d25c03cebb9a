// The tests' own reading of the documents, to hold the converter's list of
// dives, the page's table and its picture against: a UDCF document's dives
// by their number in the logbook, each with the values the table shows, its
// samples with their alarms and its workload marks.
const unescape = (text) => text.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"')
    .replace(/&apos;/g, '\'').replace(/&#(\d+);/g, (_, code) => String.fromCodePoint(Number(code)))
    .replace(/&#x([0-9a-fA-F]+);/g, (_, code) => String.fromCodePoint(parseInt(code, 16)))
    .replace(/&amp;/g, '&');

export function readDocument(bytes) {
  const text = Buffer.from(bytes).toString('utf8');
  const dives = new Map();
  for (const [, body] of text.matchAll(/\r\n {2}<dive>\r\n([\s\S]*?)\r\n {2}<\/dive>/g)) {
    const number = Number(/<!-- dive (\d+) out of/.exec(body)[1]);
    const tag = (name) => /<(\w+)>([^<]*)<\/\1>/.exec(body.slice(body.indexOf(`<${name}>`)))[2];
    const lines = [...body.matchAll(/<d>([^<]*)<\/d>((?:<alarm>\w+<\/alarm>)*)(?:<work>(\d)<\/work>)?/g)];
    const samples = lines.map(([, depth, alarms]) => ({depth: Number(depth),
      alarms: [...alarms.matchAll(/<alarm>(\w+)<\/alarm>/g)].map((match) => match[1])}));
    const workloadMarks = lines.flatMap(([, , , work], sample) => work === undefined ? [] : [{sample, mark: Number(work)}]);
    dives.set(number, {
      number,
      year: Number(tag('year')), month: Number(tag('month')), day: Number(tag('day')),
      hour: Number(tag('hour')), minute: Number(tag('minute')),
      place: unescape(/<place>([^<]*)<\/place>/.exec(body)[1]),
      interval: tag('surfaceinterval'),
      temperature: Number(tag('temperature')),
      pend: Number(tag('pend')) / 1e5,
      altitude: Number(tag('altitude')),
      samples,
      workloadMarks,
    });
  }
  return dives;
}

// The dives of a UDDF document by their number, each with what its elements
// hold: start ("YYYY-MM-DDTHH:MM"), place (its site's name), interval
// (minutes, null for none), altitude (m), pend (bar), greatest depth and
// duration as written, temperature (°C) and its samples' depths and alarms,
// which the document gives where they go off.
export function readUddfDocument(bytes) {
  const text = Buffer.from(bytes).toString('utf8');
  const sites = new Map([...text.matchAll(/<site id="(site\d+)">\r\n *<name>([^<]*)<\/name>/g)]
      .map(([, id, name]) => [id, unescape(name)]));
  const dives = new Map();
  for (const [, body] of text.matchAll(/ {6}<dive id="dive\d+">\r\n([\s\S]*?)\r\n {6}<\/dive>/g)) {
    const tag = (name) => new RegExp(`<${name}>([^<]*)</${name}>`).exec(body)?.[1];
    const number = Number(tag('divenumber'));
    const site = /<link ref="(site\d+)"\/>/.exec(body);
    const passed = tag('passedtime');
    dives.set(number, {
      number,
      start: tag('datetime').replace(/:00$/, ''),
      place: site ? sites.get(site[1]) : '',
      interval: passed === undefined ? null : Number(passed) / 60,
      altitude: Number(tag('altitude')),
      pend: Number(tag('tankpressureend')) / 1e5,
      greatestDepth: tag('greatestdepth'),
      duration: Number(tag('diveduration')),
      temperature: Math.round((Number(tag('lowesttemperature')) - 273.15) * 100) / 100,
      samples: [...body.matchAll(/<waypoint>((?:<alarm>\w+<\/alarm>)*)<depth>([^<]*)<\/depth>/g)].map(([, alarms, depth]) =>
        ({depth: Number(depth), alarms: [...alarms.matchAll(/<alarm>(\w+)<\/alarm>/g)].map((match) => match[1])})),
    });
  }
  return dives;
}

// The list's cells for a dive of the document, in English: durations in
// whole minutes, m:ss under ten minutes; the interval as h:mm; for each kind
// of alarm its runs of consecutive samples and the time they lasted, 20 s a
// sample.
export function expectedCells(dive) {
  const pad = (number, width) => String(number).padStart(width, '0');
  const minutesAndSeconds = (seconds) => `${Math.floor(seconds / 60)}:${pad(seconds % 60, 2)}`;
  const clock = (seconds) => seconds < 600 ? minutesAndSeconds(seconds) : String(Math.round(seconds / 60));
  const runs = alarmRuns(dive);
  const names = {rbt: 'RBT', ascent: 'ascent', deco: 'deco', breath: 'breath'};
  const alarms = Object.keys(names).filter((kind) => runs[kind].length > 0).map((kind) =>
    `${names[kind]}\u00a0${runs[kind].length}×\u00a0${minutesAndSeconds(runs[kind].reduce((sum, run) => sum + run.length, 0) * 20)}`);
  // The start is a calendar moment: a start time outside the day moves it to another day.
  const start = new Date(Date.UTC(dive.year, dive.month - 1, dive.day) + (dive.hour * 60 + dive.minute) * 60000);
  const interval = Number(dive.interval);
  return {
    date: `${pad(start.getUTCFullYear(), 4)}-${pad(start.getUTCMonth() + 1, 2)}-${pad(start.getUTCDate(), 2)}`,
    time: `${pad(start.getUTCHours(), 2)}:${pad(start.getUTCMinutes(), 2)}`,
    place: dive.place,
    depth: Math.max(...dive.samples.map((sample) => sample.depth)).toFixed(1),
    duration: clock((dive.samples.length - 1) * 20),
    temperature: String(dive.temperature),
    pend: String(dive.pend),
    interval: dive.interval === 'infinity' ? 'none' : `${Math.floor(interval / 60)}:${pad(interval % 60, 2)}`,
    alarms: alarms.length > 0 ? alarms.join(', ') : 'none',
  };
}

// For each kind of alarm the runs of consecutive samples that carry it:
// [{onset, length}], onset the index of the run's first sample.
export function alarmRuns(dive) {
  const runs = {rbt: [], ascent: [], deco: [], breath: []};
  dive.samples.forEach((sample, index) => {
    for (const kind of sample.alarms) {
      const last = runs[kind].at(-1);
      if (last && last.onset + last.length === index) {
        last.length += 1;
      } else if (!last || last.onset + last.length < index) {
        runs[kind].push({onset: index, length: 1});
      }
    }
  });
  return runs;
}

// "KIND:COUNT" for each kind of alarm that went off, as the list's data-onsets.
export function onsetList(dive) {
  const runs = alarmRuns(dive);
  return Object.keys(runs).filter((kind) => runs[kind].length > 0).map((kind) => `${kind}:${runs[kind].length}`)
      .join(' ');
}

// The document of the whole dives before `endDive`: the full document's text
// up to the first dive element from `endDive` on, closed as a finished one.
export function wholeDivesBefore(fullDocument, endDive) {
  const text = Buffer.from(fullDocument).toString('latin1');
  let cut = text.indexOf('</repgroup>\r\n');
  for (const match of text.matchAll(/ {2}<dive>\r\n {4}<!-- dive (\d+) out of/g)) {
    if (Number(match[1]) >= endDive) {
      cut = match.index;
      break;
    }
  }
  return text.slice(0, cut) + '</repgroup>\r\n</profile>\r\n';
}

// The UDDF document of the whole dives before `endDive`, made from the full
// document: the dives from `endDive` on taken out, then every site that no
// dive left links to, then the dive list or the site list where it is left
// empty. A document of just those dives is that: the writer numbers the sites
// in the order in which the dives first link to them.
export function uddfWholeDivesBefore(fullDocument, endDive) {
  const text = Buffer.from(fullDocument).toString('latin1');
  const kept = text.replace(/ {6}<dive id="dive(\d+)">\r\n[\s\S]*?\r\n {6}<\/dive>\r\n/g,
      (dive, number) => Number(number) < endDive ? dive : '');
  const linked = new Set([...kept.matchAll(/<link ref="(site\d+)"\/>/g)].map((link) => link[1]));
  return kept.replace(/ {4}<site id="(site\d+)">\r\n[\s\S]*?\r\n {4}<\/site>\r\n/g,
      (site, id) => linked.has(id) ? site : '')
      .replace(/ {2}<profiledata>\r\n {4}<repetitiongroup [^>]*>\r\n {4}<\/repetitiongroup>\r\n {2}<\/profiledata>\r\n/, '')
      .replace(/ {2}<divesite>\r\n {2}<\/divesite>\r\n/, '');
}
