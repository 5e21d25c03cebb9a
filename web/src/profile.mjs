// The depth profile of a dive: an SVG picture of its depth over time, with a
// mark for each alarm, and its legend below.
import {alarmKinds, readDive} from './document_reading.mjs';
import {make, parseXml, svg} from './dom.mjs';
import {oneDecimal, profileAxes} from './format.mjs';
import {browserWords} from './conversion.mjs';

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

// Shows in `figure` the depth profile of `dive` of the logbook's `outcome`,
// in the texts `s`, and marks the dive's row in the section's table as the
// one chosen.
export async function showProfile(figure, outcome, dive, s) {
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
      samples = (await readDive(outcome, dive, parseXml)).samples;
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
  const scale = profileAxes(dive.minutes, dive.greatest, plotWidth);
  const x = (minutes) => margin.left + minutes / scale.time.end * plotWidth;
  const y = (depth) => margin.top + depth / scale.depth.end * plotHeight;
  const minutesAt = (index) => samples[index].minutes;

  const alarmCount = alarmKinds.reduce((sum, kind) => sum + dive.alarms[kind], 0);
  const summary = s.profileSummary(dive.number, oneDecimal(dive.minutes), dive.greatest.toFixed(1), alarmCount);
  const titleId = `${figure.closest('section')?.getAttribute('aria-labelledby') ?? 'dive'}-profile`;
  const picture = svg('svg', {'data-profile': dive.number, 'data-samples': samples.length,
    viewBox: `0 0 ${width} ${height}`, role: 'img', 'aria-labelledby': titleId, class: 'chart'});
  picture.append(svg('title', {id: titleId}, summary));

  const axes = svg('g', {class: 'axes'});
  for (const depth of scale.depth.ticks) {
    axes.append(svg('line', {x1: margin.left, x2: width - margin.right, y1: y(depth), y2: y(depth), class: 'grid'}));
    axes.append(svg('text', {x: margin.left - 6, y: y(depth) + 4, 'text-anchor': 'end'}, oneDecimal(depth)));
  }
  for (const minutes of scale.time.ticks) {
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
