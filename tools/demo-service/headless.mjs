// Opens the shell on the demo service under the current (virtual) display, waits for the application page,
// keeps a screenshot of the window and ends. tools/run.sh --headless runs it under Xvfb.
//   node tools/demo-service/headless.mjs <shell executable> <screenshot.png>
import { mkdirSync, rmSync } from 'node:fs';
import path from 'node:path';

import { findWindow, geometry, makeRecordingHome, screenshot, sleep, startShell, until } from '../../tests/e2e/harness.mjs';
import { startDemoService } from './server.mjs';

const [executable, output] = process.argv.slice(2);
if (!executable || !output) {
  console.error('usage: node tools/demo-service/headless.mjs <shell executable> <screenshot.png>');
  process.exit(2);
}

const service = await startDemoService();
// A home of its own, so a demo run leaves nothing in the user's folders.
const home = makeRecordingHome('vanto-demo-');
const shell = startShell(executable, home);
try {
  await until('the shell to load /app', () => service.state.requests.includes('GET /app') || shell.exit, 60000);
  if (shell.exit) throw new Error(`the shell ended early (${JSON.stringify(shell.exit)}):\n${shell.output}`);
  const window = await geometry(await until('the window titled VANTO', () => findWindow('VANTO'), 30000));
  // The page's frame and fonts settle after the load itself.
  await sleep(3000);
  mkdirSync(path.dirname(output), { recursive: true });
  await screenshot(output, window);
  console.log(`run: the window (${window.width} x ${window.height}) is in ${output}`);
} finally {
  if (shell.exit === null) {
    shell.child.kill('SIGTERM');
    await shell.ended;
  }
  await service.close();
  rmSync(home.home, { recursive: true, force: true });
}
