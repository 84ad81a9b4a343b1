// The review page: the translated page in a sandboxed frame beside its source, and an editor
// for the text clicked. Every text of the served page stands in an element with data-orv "P:N"
// (text N of page P: a frame's copy may come from another page's render); the server renders
// the page again from the memory after each correction.
'use strict';

// current: the text in the editor, { path, id }; textsOf: the texts of each page seen, by path.
const state = { pages: [], path: null, texts: [], textsOf: {}, current: null, version: 0 };
const $ = (id) => document.getElementById(id);
const MARK = /\{\/?\d+\}/g;

async function call(url, options) {
  const response = await fetch(url, options);
  const body = await response.json();
  if (!response.ok) throw new Error(body.error || response.statusText);
  return body;
}

function marksOf(text) {
  return (text.replace(/\{\{/g, '').match(MARK) || []).sort().join(' ');
}

function escapeHtml(text) {
  return text.replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
}

// The text with its marks as chips and the words of `unknown` highlighted.
function showText(element, text, unknown) {
  let html = escapeHtml(text).replace(MARK, (m) => '<span class="mark">' + m + '</span>');
  for (const word of unknown || []) {
    html = html.replace(new RegExp('(^|[^\\p{L}])(' + word.replace(/[.*+?^${}()|[\]\\]/g, '\\$&') + ')(?![\\p{L}])', 'gu'),
                        '$1<span class="unknown">$2</span>');
  }
  element.innerHTML = html;
}

function shown(text) {
  switch ($('filter').value) {
    case 'all': return true;
    case 'source': return text.origin === 'source';
    case 'unknown': return text.unknown.length > 0;
    case 'kept': return text.kept;
    default: return text.origin !== 'reviewed';
  }
}

function showProgress() {
  const reviewed = state.pages.reduce((n, p) => n + p.reviewed, 0);
  const texts = state.pages.reduce((n, p) => n + p.texts, 0);
  const page = state.pages.find((p) => p.path === state.path);
  $('progress').textContent = (page ? 'page: ' + page.reviewed + ' of ' + page.texts + ' reviewed · ' : '') +
      'site: ' + reviewed + ' of ' + texts + ' reviewed';
}

function fillPages() {
  const select = $('page');
  select.textContent = '';
  for (const page of state.pages) {
    const option = document.createElement('option');
    option.value = page.path;
    option.textContent = page.path + ' (' + page.reviewed + '/' + page.texts + ')';
    select.append(option);
  }
  if (state.path) select.value = state.path;
}

async function loadPages() {
  state.pages = (await call('api/pages')).pages;
  fillPages();
  showProgress();
}

function frameDocuments(frame) {
  const documents = [];
  const walk = (win) => {
    try {
      if (!win.document) return;
      documents.push(win.document);
      for (let k = 0; k < win.frames.length; ++k) walk(win.frames[k]);
    } catch (e) { /* a frame of another origin */ }
  };
  if (frame.contentWindow) walk(frame.contentWindow);
  return documents;
}

function nameOf(path, id) {
  const page = state.pages.find((p) => p.path === path);
  return page ? page.index + ':' + id : '';
}

function elementsOf(name) {
  const found = [];
  for (const doc of frameDocuments($('translated'))) {
    for (const element of doc.querySelectorAll('[data-orv]')) {
      if (element.dataset.orv.split(' ').includes(name)) found.push(element);
    }
  }
  return found;
}

function outline(current) {
  for (const doc of frameDocuments($('translated'))) {
    for (const old of doc.querySelectorAll('.orv-current')) old.classList.remove('orv-current');
  }
  if (!current) return;
  const elements = elementsOf(nameOf(current.path, current.id));
  for (const element of elements) element.classList.add('orv-current');
  if (elements[0]) elements[0].scrollIntoView({ block: 'center' });
}

function prepareFrame() {
  for (const doc of frameDocuments($('translated'))) {
    const style = doc.createElement('style');
    style.textContent = '[data-orv]:hover { outline: 2px dashed #e67e00; cursor: pointer; }' +
        ' .orv-current { outline: 3px solid #0969da !important; }';
    (doc.head || doc.documentElement).append(style);
    doc.addEventListener('click', (event) => {
      const element = event.target.closest && event.target.closest('[data-orv]');
      event.preventDefault();
      if (!element) return;
      const [index, id] = element.dataset.orv.split(' ')[0].split(':').map(Number);
      const page = state.pages.find((p) => p.index === index);
      if (page) openText(page.path, id);
    }, true);
    doc.addEventListener('scroll', () => follow(doc), { passive: true });
    doc.addEventListener('keydown', keys);
  }
}

// The source page follows the translation's scrolling, in proportion.
function follow(doc) {
  const from = doc.scrollingElement;
  const to = $('source').contentDocument && $('source').contentDocument.scrollingElement;
  if (!from || !to) return;
  const room = from.scrollHeight - from.clientHeight;
  to.scrollTop = room > 0 ? (from.scrollTop / room) * (to.scrollHeight - to.clientHeight) : 0;
}

function showPage(keepScroll) {
  const frame = $('translated');
  const scroll = keepScroll && frame.contentDocument && frame.contentDocument.scrollingElement
      ? frame.contentDocument.scrollingElement.scrollTop : 0;
  return new Promise((resolve) => {
    frame.onload = () => {
      prepareFrame();
      if (frame.contentDocument.scrollingElement) frame.contentDocument.scrollingElement.scrollTop = scroll;
      outline(state.current);
      resolve();
    };
    frame.src = 'view/' + encodeURI(state.path) + '?v=' + (++state.version);
  });
}

async function textsOf(path) {
  if (!state.textsOf[path]) state.textsOf[path] = (await call('api/page?path=' + encodeURIComponent(path))).texts;
  return state.textsOf[path];
}

async function openPage(path) {
  state.path = path;
  state.current = null;
  $('editor').hidden = true;
  state.texts = await textsOf(path);
  $('source').src = 'src/' + encodeURI(path);
  await showPage(false);
  showProgress();
}

async function openText(path, id) {
  const texts = await textsOf(path);
  const text = texts[id];
  if (!text) return;
  state.current = { path, id, text };
  $('editor').hidden = false;
  $('text-number').textContent = (id + 1) + ' of ' + texts.length + (path === state.path ? '' : ' of ' + path);
  const origins = { engine: 'the engine ' + text.engine + ', from the memory', reviewed: 'reviewed by a person',
                    source: 'left in the source: the engine failed on it' };
  $('origin').textContent = origins[text.origin] || text.origin;
  $('origin').className = 'origin-' + text.origin;
  $('used').textContent = text.pages === 1 ? 'this page' : text.pages + ' pages';
  showText($('source-text'), text.source, text.unknown);
  $('translation').value = text.translation;
  $('translation').dataset.last = text.translation;
  showText($('preview'), text.translation, text.unknown);
  $('message').textContent = '';
  outline(state.current);
  $('translation').focus();
}

// A correction may move the marks but never lose one: an edit that does is undone.
function guardMarks() {
  const area = $('translation');
  const text = state.current && state.current.text;
  if (text && marksOf(area.value) !== marksOf(text.translation)) {
    area.value = area.dataset.last;
    $('message').textContent = 'The formatting marks stay: move them with their words.';
    $('message').className = 'error';
  } else {
    area.dataset.last = area.value;
  }
  showText($('preview'), area.value, text ? text.unknown : []);
}

async function save() {
  if (state.current === null) return;
  const { path, id } = state.current;
  $('message').textContent = 'Saving…';
  $('message').className = '';
  try {
    const page = await call('api/save', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ path, id, translation: $('translation').value }),
    });
    // Other pages may use the text too: their texts are asked again when next needed.
    state.textsOf = { [path]: page.texts };
    state.texts = await textsOf(state.path);
    await showPage(true);
    await loadPages();
    await openText(path, id);
    $('message').textContent = page.warning ? 'Saved; but: ' + page.warning : 'Saved as reviewed.';
    $('message').className = page.warning ? 'error' : 'done';
  } catch (error) {
    $('message').textContent = error.message;
    $('message').className = 'error';
  }
}

function step(direction) {
  const count = state.texts.length;
  const here = state.current && state.current.path === state.path;
  const from = here ? state.current.id : (direction > 0 ? -1 : count);
  for (let k = from + direction; k >= 0 && k < count; k += direction) {
    if (shown(state.texts[k])) return openText(state.path, k);
  }
  $('message').textContent = 'No further text here.';
}

// Ctrl+Enter saves; Alt+Down and Alt+Up go to the next and previous text the filter shows.
function keys(event) {
  if (event.key === 'Enter' && event.ctrlKey) { event.preventDefault(); save(); }
  if (event.altKey && event.key === 'ArrowDown') { event.preventDefault(); step(1); }
  if (event.altKey && event.key === 'ArrowUp') { event.preventDefault(); step(-1); }
}

window.addEventListener('DOMContentLoaded', async () => {
  $('page').addEventListener('change', () => openPage($('page').value));
  $('filter').addEventListener('change', () => { state.current = null; step(1); });
  $('next').addEventListener('click', () => step(1));
  $('previous').addEventListener('click', () => step(-1));
  $('save').addEventListener('click', save);
  $('close').addEventListener('click', () => { $('editor').hidden = true; state.current = null; outline(null); });
  $('translation').addEventListener('input', guardMarks);
  document.addEventListener('keydown', keys);
  await loadPages();
  if (state.pages.length) await openPage(state.pages[0].path);
});
