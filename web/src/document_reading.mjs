// Reading the dives back from a document the converter wrote, into the
// records the page shows: a UDCF document a dive at a time, a UDDF document
// whole. The XML is parsed by the function given, parseXml(text), which
// returns the XML document or null when the text is not well-formed (the
// page gives one on the browser's DOMParser); the reading uses only what any
// XML DOM has (DOM Level 2 Core), and nothing here touches the page.
//
// A dive's record: its number; profile: true; the start as year, month,
// day, hour and minute; place; interval (the surface interval in minutes,
// null for none); temperature (°C); endPressure (bar); samples, each with its
// depth (m), minutes from the start and alarms (their kinds); minutes (the
// dive's length); greatest (its greatest depth); and runs, for each kind of
// alarm the runs of samples that carry it. A dive that cannot be read is {number, profile: true,
// unreadable: true}.

// The kinds of alarm a sample may carry, in the order the page names them.
export const alarmKinds = ['rbt', 'ascent', 'deco', 'breath'];

// Each dive's text of a UDCF document is parsed on its own, so that a
// document of any size is read a dive at a time, and the page stays usable
// in between. A UDDF document names its dive sites after all its dives, so
// it is parsed whole, up to this size.
export const kLargestWholeUddf = 16 * 1024 * 1024;

// The record of `dive` ({number, from, to}: where its text lies) of the
// document in outcome.blob, of outcome.format; a UDDF document is read once
// and kept in outcome.uddf.
export async function readDive(outcome, dive, parseXml) {
  if (outcome.format === 'uddf') {
    outcome.uddf = outcome.uddf || readUddf(outcome.blob, parseXml);
    const uddf = await outcome.uddf;
    const element = uddf.dives.get(dive.number);
    return element ? parseUddfDive(dive.number, element, uddf.sites) : {number: dive.number, profile: true,
      unreadable: true};
  }
  const text = await outcome.blob.slice(dive.from, dive.to).text();
  return parseUdcfDive(dive.number, text, parseXml);
}

async function readUddf(blob, parseXml) {
  return indexUddf(await blob.text(), parseXml);
}

// The dive elements of a UDDF document by their number, and its sites'
// names by id; both empty when the text is not well-formed.
export function indexUddf(text, parseXml) {
  const xml = parseXml(text);
  const dives = new Map();
  const sites = new Map();
  if (xml) {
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

// The record of dive `number`, the dive element `dive`, whose place is named
// in `sites`.
export function parseUddfDive(number, dive, sites) {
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

// The greatest depth of a dive's samples, and its alarms: for each kind the
// runs of consecutive samples that carry it, each {onset, length} (the
// index of its first sample and the samples it lasts). A document that marks
// an alarm only at its onset gives runs of one sample.
function summarise(dive) {
  const runs = {rbt: [], ascent: [], deco: [], breath: []};
  let greatest = 0;
  dive.samples.forEach((sample, index) => {
    greatest = Math.max(greatest, sample.depth);
    for (const kind of new Set(sample.alarms)) {
      const kindRuns = runs[kind] || (runs[kind] = []);
      const last = kindRuns[kindRuns.length - 1];
      if (last && last.onset + last.length === index) {
        last.length += 1;
      } else {
        kindRuns.push({onset: index, length: 1});
      }
    }
  });
  return {...dive, greatest, runs};
}

// The record of dive `number` from its text in a UDCF document, from
// <dive> to </dive>.
export function parseUdcfDive(number, text, parseXml) {
  const parts = splitUdcfDive(text);
  const xml = parseXml(parts.rest);
  const dive = xml && xml.documentElement;
  if (!dive || dive.tagName !== 'dive') {
    return {number, profile: true, unreadable: true};
  }
  return udcfDiveRecord(number, dive, parts.samples);
}

// A dive's text as its samples (its <samples> element's content, the bulk of
// it) and the rest, the dive with an empty samples element, which is parsed
// as XML; the samples are read by scanUdcfSamples, as the writer lays them
// out, which is many times faster for the thousands of dives of a list.
function splitUdcfDive(text) {
  const open = text.indexOf('<samples>');
  const close = text.lastIndexOf('</samples>');
  if (open < 0 || close < open) {
    return {rest: text, samples: null};
  }
  const from = open + '<samples>'.length;
  return {rest: text.slice(0, from) + text.slice(close), samples: text.slice(from, close)};
}

// The samples of a samples element's content: each <d> a sample, 20 s (the
// <delta>) after the one before, each <alarm> after it one of its alarms (an
// alarm before the first sample belongs to none); anything else between them
// (workload marks, the gas switch, comments) is passed over.
function scanUdcfSamples(content) {
  const samples = [];
  let delta = 0;
  for (const [, tag, text] of content.matchAll(/<(d|alarm|delta)>([^<]*)<\/\1>/g)) {
    if (tag === 'd') {
      samples.push({depth: Number(text), minutes: samples.length * delta / 60, alarms: []});
    } else if (tag === 'alarm') {
      if (samples.length > 0) {
        samples[samples.length - 1].alarms.push(text.trim());
      }
    } else if (samples.length === 0) {
      delta = Number(text);
    }
  }
  return {samples, delta};
}

// The record of dive `number` from its dive element of a UDCF document (its
// samples element emptied) and its samples' content (null for none).
function udcfDiveRecord(number, dive, samplesContent) {
  const first = (parent, tag) => parent.getElementsByTagName(tag)[0];
  const value = (parent, tag) => {
    const node = first(parent, tag);
    return node ? node.textContent.trim() : '';
  };
  const date = first(dive, 'date');
  const time = first(dive, 'time');
  const {samples, delta} = samplesContent === null ? {samples: [], delta: 0} : scanUdcfSamples(samplesContent);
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

// The dives of a UDCF document (in `blob`, its dives' texts between the
// `marks` as the converter gives them: dive n between marks[n - 1] and
// marks[n]), read a stretch of dives at a time: the first stretch small, so
// that the first dives are shown at once, each next one twice as long, up to
// a few megabytes, so that the page that shows them after each stretch lays
// its list out a few times, not once for every few dives. Yields, for each
// stretch read, the records of its dives in order (without their samples,
// which only the dive shown needs), or {failure} for each of them when the
// browser could not read the stretch.
const kFirstStretch = 64 * 1024;
const kLongestStretch = 8 * 1024 * 1024;
export const readUdcfDives = async function* (blob, marks, parseXml) {
  const last = marks.length - 1;
  let stretch = kFirstStretch;
  for (let first = 1; first <= last; stretch = Math.min(2 * stretch, kLongestStretch)) {
    let end = first;
    while (end < last && marks[end] - marks[first - 1] < stretch) {
      end += 1;
    }
    let text = null;
    let failure = null;
    try {
      text = await blob.slice(marks[first - 1], marks[end]).text();
    } catch (refused) {
      failure = refused;
    }
    const records = [];
    if (failure) {
      for (let number = first; number <= end; number++) {
        records.push({number, failure});
      }
      yield records;
      first = end + 1;
      continue;
    }
    // Each dive's text ends with its </dive>; the dives without their samples
    // are parsed at once, as the children of an element put around them. If
    // that is not well-formed, each dive is parsed on its own, so that only
    // what cannot be read as one dive is an unreadable dive.
    const parts = [];
    let at = 0;
    for (let number = first; number <= end; number++) {
      const close = text.indexOf('</dive>', at);
      const until = close < 0 ? text.length : close + '</dive>'.length;
      parts.push({text: text.slice(at, until), ...splitUdcfDive(text.slice(at, until))});
      at = until;
    }
    const xml = parseXml(`<stretch>${parts.map((part) => part.rest).join('')}</stretch>`);
    const dives = xml ? [...xml.documentElement.childNodes].filter((node) => node.nodeType === 1) : [];
    const whole = dives.length === parts.length && dives.every((dive) => dive.tagName === 'dive');
    parts.forEach((part, index) => {
      const record = whole ? udcfDiveRecord(first + index, dives[index], part.samples) :
        parseUdcfDive(first + index, part.text, parseXml);
      delete record.samples;
      records.push(record);
    });
    yield records;
    first = end + 1;
  }
};

// The record of dive `number`, with its samples, from a UDCF document as
// for readUdcfDives.
export async function readUdcfDive(blob, marks, number, parseXml) {
  return parseUdcfDive(number, await blob.slice(marks[number - 1], marks[number]).text(), parseXml);
}
