// orvhtml review in a real browser (Debian's chromium, driven by playwright-core): a sentence of
// the translated page is clicked inside its frame, corrected and saved (Ctrl+Enter); the frame must show the
// correction, the memory must hold it as reviewed, and the next translate must write it.
//
//   node review_browser_test.mjs ORVHTML [SCREENSHOT.png]     (or SCREENSHOT=FILE in the environment)
//
// Exits 77 (skipped) when chromium or playwright-core is missing, with the reason.
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, readFileSync, mkdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const [program, screenshotArgument] = process.argv.slice(2);
const orvhtml = program && resolve(program);
const screenshot = (screenshotArgument || process.env.SCREENSHOT) && resolve(screenshotArgument || process.env.SCREENSHOT);
const skip = (why) => { console.log('skipped: ' + why); process.exit(77); };
const fail = (why) => { console.error('FAILED: ' + why); process.exitCode = 1; };
if (!program) { console.error('usage: node review_browser_test.mjs ORVHTML [SCREENSHOT.png]'); process.exit(2); }

const which = spawnSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' });
if (which.status !== 0) skip('no chromium on PATH (scripts/test.sh installs Debian\'s chromium)');
const chromiumPath = which.stdout.trim();
let chromium;
try {
  ({ chromium } = await import('playwright-core'));
} catch (e) {
  skip('playwright-core is not installed (npm install in tests/host/review/browser)');
}

const folder = mkdtempSync(join(tmpdir(), 'orvhtml-review-browser-'));
const env = { ...process.env, ORV_REGISTRY_FILE: join(folder, 'registry.db'), ORV_MEMORY_FILE: join(folder, 'memory.db') };
const run = (...args) => {
  const result = spawnSync(orvhtml, args, { cwd: folder, env, encoding: 'utf8' });
  if (result.status !== 0) throw new Error('orvhtml ' + args.join(' ') + ': ' + result.stderr);
  return result.stdout;
};
mkdirSync(join(folder, 'site'));
writeFileSync(join(folder, 'site', 'index.html'), `<!DOCTYPE html>
<html lang="en"><head><title>Garage</title><link rel="stylesheet" href="style.css"></head>
<body><h1>Our garage</h1>
<p>The <b>red</b> car is fast.</p>
<p>Every car is washed on <i>Monday</i>.</p>
<ul><li>Opening hours</li><li>Prices</li></ul>
<script>document.title = 'a script of the page ran';</script>
</body></html>
`);
writeFileSync(join(folder, 'site', 'style.css'), 'body { font-family: sans-serif; max-width: 40em; } b { color: #b00; }\n');

let server;
let context;
try {
  run('translate', 'site', '--out-dir', 'out', '--quiet');
  server = spawn(orvhtml, ['review', 'out', '--source', 'site'], { cwd: folder, env, stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((resolve, reject) => {
    let seen = '';
    server.stdout.on('data', (chunk) => {
      seen += chunk;
      if (seen.includes('\n')) resolve(seen.split('\n')[0]);
    });
    server.on('exit', (code) => reject(new Error('orvhtml review ended with ' + code)));
  });

  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  context = await chromium.launchPersistentContext(join(folder, 'chromium-profile'), {
    executablePath: chromiumPath, headless: true, args, viewport: { width: 1400, height: 700 },
  });
  const page = context.pages()[0] || await context.newPage();
  await page.goto(url);
  const frame = page.frameLocator('#translated');
  const sentence = frame.locator('[data-orv]', { hasText: 'çáŕ îš ƒášţ' });
  await sentence.first().waitFor();
  await sentence.first().click();
  await page.locator('#editor').waitFor({ state: 'visible' });
  const before = await page.locator('#translation').inputValue();
  if (!before.includes('{1}') || !before.includes('{/1}')) fail('the editor shows no formatting marks: ' + before);
  // An edit that loses a formatting mark is undone.
  await page.locator('#translation').fill('El coche rojo es rápido.');
  if ((await page.locator('#translation').inputValue()) !== before) fail('a lost mark was not put back');
  await page.locator('#translation').fill('El coche {1}rojo{/1} es rápido.');
  await page.locator('#translation').press('Control+Enter');
  await page.locator('#message', { hasText: 'Saved as reviewed' }).waitFor();
  await frame.locator('b', { hasText: 'rojo' }).waitFor();
  const shown = await frame.locator('p', { hasText: 'rojo' }).first().innerText();
  if (shown !== 'El coche rojo es rápido.') fail('the frame shows "' + shown + '"');
  const title = await frame.locator('title').first().textContent();
  if (title.includes('script')) fail('a script of the translated page ran');
  if (screenshot) await page.screenshot({ path: screenshot });

  const po = run('memory', 'export', '-');
  const entry = po.split('\n\n').find((e) => e.includes('msgstr "El coche {1}rojo{/1} es rápido."'));
  if (!entry) fail('the memory holds no such entry:\n' + po);
  else if (entry.includes('fuzzy')) fail('the entry is not reviewed: ' + entry);

  server.kill('SIGTERM');
  server = undefined;
  run('translate', 'site', '--out-dir', 'again', '--quiet');
  const written = readFileSync(join(folder, 'again', 'index.html'), 'utf8');
  if (!written.includes('El coche <b>rojo</b> es rápido.')) fail('translate did not write the correction');
  if (!process.exitCode) console.log('passed: corrected in the page, kept as reviewed, written by translate');
} catch (error) {
  fail(error.stack || String(error));
} finally {
  if (context) await context.close();
  if (server) server.kill('SIGTERM');
  rmSync(folder, { recursive: true, force: true });
}
