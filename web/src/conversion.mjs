// One conversion in the browser: the chosen file read, converted by the
// converter's module, its document gathered and offered only once the browser
// holds it whole; and the plain words for what came of it.
const decoder = new TextDecoder();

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
export function browserWords(failure) {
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

// The text made of `parts` (strings) as a Blob of its UTF-8 bytes, once the
// browser is known to hold it whole (see heldWhole); null where it does not.
export async function wholeTextBlob(parts, type) {
  const encoder = new TextEncoder();
  const arrays = parts.map((part) => encoder.encode(part));
  const blob = new Blob(arrays, {type});
  const length = arrays.reduce((sum, array) => sum + array.length, 0);
  return await heldWhole(blob, length, lastBytes(arrays)) ? null : blob;
}

export async function readChosenFile(file) {
  try {
    return {bytes: new Uint8Array(await file.arrayBuffer())};
  } catch (failure) {
    // An unreadable file is converted as a logbook that cannot be opened.
    return {bytes: null, memory: failure instanceof RangeError};
  }
}

// Converts one file (`folder`: the browser said it is a folder; `read`: its
// bytes as readChosenFile gave them) with the converter's module into a
// document of `kind` (an entry of the module's documentKinds()); returns
// what its line on the page shows.
export async function convertFile(module, file, folder, read, english, kind) {
  const parts = new DocumentParts();
  let result;
  try {
    result = module.convertLogbook({name: file.name, bytes: read.bytes, folder, english, format: kind.format,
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
    outcome.dives.push({number, profile: marks[number] > marks[number - 1]});
  }
  // A document is offered only once the browser is known to hold it whole;
  // otherwise the page says so, and still lists the dives it can read.
  const program = kind.program;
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
  outcome.format = kind.format;
  return outcome;
}

// The same file chosen twice (the same name, size and time of its last
// change) is one logbook: `files` without the later choices of one file.
export function distinctFiles(files) {
  const seen = new Set();
  return [...files].filter((file) => {
    const identity = JSON.stringify([file.name, file.size, file.lastModified]);
    const first = !seen.has(identity);
    seen.add(identity);
    return first;
  });
}

// `name`, or when a document offered before has it, the first of
// "NAME-2.EXT", "NAME-3.EXT" ... that none has; `taken` holds the names
// offered so far and gets this one. Names are compared as a download folder
// on Windows or macOS compares them, whatever their case.
export function nameOfItsOwn(name, taken) {
  const dot = name.lastIndexOf('.');
  const [stem, extension] = dot > 0 ? [name.slice(0, dot), name.slice(dot)] : [name, ''];
  let own = name;
  for (let count = 2; taken.has(own.toLowerCase()); count++) {
    own = `${stem}-${count}${extension}`;
  }
  taken.add(own.toLowerCase());
  return own;
}

// The name the logbook of all dives is converted under, as if typed:
// dives-all.log, whose document of `kind` is dives-all.udc or dives-all.uddf,
// or dives-all-2.log and so on where a document offered has that name.
export function combinedLogbookName(kind, taken) {
  const extension = `.${kind.extension}`;
  const own = nameOfItsOwn(`dives-all${extension}`, new Set(taken));
  return own.slice(0, own.length - extension.length) + '.log';
}

// The logbooks (`logbooks`: [{name, bytes, folder}]) converted together by
// combineLogbooks under the name `name` (see combinedLogbookName): the list
// of their dives (with the logbooks, whose bytes hold each dive's samples,
// and the seconds a sample lasts) and the document of all dives, of `kind`
// as for convertFile, offered as `url` once the browser holds it whole (else
// notKept says why).
export async function convertTogether(module, logbooks, name, english, kind) {
  const parts = new DocumentParts();
  let result;
  try {
    result = module.combineLogbooks({logbooks, name, english, format: kind.format, onDocumentBlock: parts.take});
  } catch (failure) {
    result = {failure: String(failure && failure.message || failure)};
  }
  const together = {failure: result.failure || null, dives: result.dives || [], logbooks,
    sampleSeconds: result.sampleSeconds ?? null, exitCode: result.exitCode ?? null,
    name: result.documentName || null, length: result.documentLength ?? 0,
    tooManyDives: Boolean(result.tooManyDives), outOfMemory: Boolean(result.outOfMemory),
    // The name its document is offered under when there is one.
    wanted: name.replace(/\.log$/, `.${kind.extension}`), url: null, notKept: null};
  if (together.name && together.exitCode === 0) {
    const blob = parts.blob();
    const notHeld = await heldWhole(blob, together.length, parts.end);
    if (notHeld) {
      together.notKept = {name: together.name, size: together.length, program: kind.program, why: notHeld};
    } else {
      together.url = URL.createObjectURL(blob);
    }
  }
  // A dive's number is its number in the document of all dives: where that
  // document is not offered (too many dives, or the browser failed it), no
  // dive has one, so that no row, summary or spreadsheet names a number
  // nobody can look up.
  together.numbered = together.dives.filter((dive) => dive.number !== null).length;
  if (!together.url) {
    for (const dive of together.dives) {
      dive.number = null;
    }
  }
  return together;
}

// The samples of a dive of the list (`dive`: an entry of together.dives),
// from its record in its logbook's bytes: {depths, alarms}, or {failure}.
export function diveSamples(module, together, dive) {
  const {logbook, from, to} = dive.chosen;
  try {
    return module.diveSamples({bytes: together.logbooks[logbook].bytes.subarray(from, to)});
  } catch (failure) {
    return {failure: browserWords(failure)};
  }
}

function notKeptWords(kept, s) {
  return [s.notKept(kept.name, kept.size, kept.program), kept.why(s)];
}

// Why the document of all dives (`together`, as convertTogether gives it)
// is not offered, in plain words with advice that can work, in the texts
// `s`; `ownOffered`: a logbook's own document is offered. Empty when it is
// offered, or when no dive has a profile, so that there is none to make.
export function allDivesFailureWords(together, s, ownOffered) {
  const own = ownOffered ? [s.ownDocumentsOffered] : [];
  if (together.url) {
    return [];
  }
  if (together.tooManyDives) {
    return [s.allDivesTooMany(together.numbered), ...own];
  }
  let words;
  // A failure of combineLogbooks leaves no list of dives either.
  if (together.failure) {
    words = [together.outOfMemory ? s.allDivesMemory(together.wanted, true) : s.allDivesBroken(together.failure)];
  } else if (together.notKept) {
    words = [s.allDivesNotKept(together.notKept.name, together.notKept.size), together.notKept.why(s)];
  } else if (together.exitCode === 12 || together.exitCode === 101) {
    words = [s.allDivesMemory(together.wanted, false)];
  } else if (together.exitCode !== null) {
    words = [s.allDivesNotMade(together.wanted)];
  } else {
    return [];
  }
  return [...words, s.allDivesAdvice, ...own];
}

// The plain words for a conversion's outcome in the texts `s`: its lines,
// and whether the hint to rename the file goes after them.
export function outcomeWords(outcome, s) {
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
    lines.push(s.diveCount(outcome.dives.length, written));
  } else if (outcome.memory || outcome.exitCode === 12 || outcome.exitCode === 101) {
    lines.push(s.memory(outcome.name));
  } else if (outcome.exitCode === 100 && end) {
    lines.push(s.endsIn(end.dive, end.diveCount, end.wholeDives));
    if (outcome.wholeUrl || outcome.notKept) {
      lines.push(...(outcome.wholeUrl ? [s.wholeOffered(outcome.wholeName, outcome.wholeLength)] :
        notKeptWords(outcome.notKept, s)));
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

// The section's data-state: done, incomplete (whole dives of a logbook
// that ends early) or failed.
export function sectionState(outcome) {
  if (outcome.documentUrl) {
    return 'done';
  }
  return outcome.earlyEnd && outcome.earlyEnd.wholeDives > 0 ? 'incomplete' : 'failed';
}
