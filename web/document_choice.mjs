// Writes the site's index.html: the page's HTML with its choice of document
// made from the converter's own list of document kinds (documentKinds() of
// the built module), one option per kind in the list's order, the first
// chosen; so a kind added to the converter's list is offered on the page.
//
//   node web/document_choice.mjs MODULE HTML OUTPUT
//
// MODULE is the built kolvenbrisander.js, HTML the page's HTML, which holds
// the line kChoiceMark (and nothing else) where the options go.
import fs from 'node:fs';
import {createRequire} from 'node:module';
import path from 'node:path';

const kChoiceMark = '<!-- the document kinds of the converter -->';

const escaped = (text) => text.replace(/[&<>"]/g, (c) => ({'&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;'})[c]);

// `html` with the line of kChoiceMark replaced by one option per kind of
// `kinds` ([{format, name, extension}]), as indented as the mark: value the
// kind's format, text its name and extension, "UDDF (.uddf)".
export function withDocumentChoice(html, kinds) {
  const lines = html.split('\n');
  const marks = lines.filter((line) => line.trim() === kChoiceMark);
  if (marks.length !== 1 || kinds.length === 0) {
    throw new Error(`the HTML holds ${marks.length} lines "${kChoiceMark}" (one is needed), ` +
      `the converter ${kinds.length} document kinds`);
  }
  const indent = marks[0].slice(0, marks[0].indexOf(kChoiceMark));
  return lines.flatMap((line) => line !== marks[0] ? [line] : kinds.map((kind, index) =>
    `${indent}<option value="${escaped(kind.format)}"${index === 0 ? ' selected' : ''}>` +
    `${escaped(kind.name)} (.${escaped(kind.extension)})</option>`)).join('\n');
}

if (process.argv[1] && path.resolve(process.argv[1]) === path.resolve(new URL(import.meta.url).pathname)) {
  const [modulePath, htmlPath, outputPath] = process.argv.slice(2);
  if (!modulePath || !htmlPath || !outputPath) {
    console.error('usage: node document_choice.mjs MODULE HTML OUTPUT');
    process.exit(2);
  }
  try {
    const converter = await createRequire(import.meta.url)(path.resolve(modulePath))();
    fs.writeFileSync(outputPath, withDocumentChoice(fs.readFileSync(htmlPath, 'utf8'), converter.documentKinds()));
  } catch (failure) {
    console.error(`document_choice.mjs: ${failure.message}`);
    process.exit(1);
  }
}
