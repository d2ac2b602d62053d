// Waits until the sign-in emulator at HOST (host:port) answers, then gives it the demo owner's
// verified account. The emulator keeps nothing between runs, so scripts/run-local calls this each time.
// Usage: node demo-account.js HOST EMAIL PASSWORD
'use strict';

const [host, email, password] = process.argv.slice(2);
if (!host || !email || !password) {
  console.error('usage: node demo-account.js HOST EMAIL PASSWORD');
  process.exit(2);
}
const base = `http://${host}`;
const identity = `${base}/identitytoolkit.googleapis.com/v1`;

async function call(path, body, headers = {}) {
  const response = await fetch(`${identity}/${path}?key=fake-api-key`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', ...headers },
    body: JSON.stringify(body),
    signal: AbortSignal.timeout(10000),
  });
  const reply = await response.json().catch(() => ({}));
  if (!response.ok) {
    // Only the service's error name: its replies may echo the password.
    const name = reply && reply.error && reply.error.message ? reply.error.message : `status ${response.status}`;
    throw new Error(`${path}: ${name}`);
  }
  return reply;
}

async function waitUntilReady(deadlineMs) {
  const until = Date.now() + deadlineMs;
  for (;;) {
    try {
      const response = await fetch(`${base}/`, { signal: AbortSignal.timeout(1000) });
      const status = await response.json();
      if (status.authEmulator && status.authEmulator.ready) return;
    } catch (_) {
      // not listening yet
    }
    if (Date.now() > until) throw new Error(`the sign-in emulator did not answer on ${host}`);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

(async () => {
  await waitUntilReady(120000);
  const created = await call('accounts:signUp', { email, password, returnSecureToken: false });
  // The emulator's owner credential may set the verified flag directly.
  await call('accounts:update', { localId: created.localId, emailVerified: true }, { Authorization: 'Bearer owner' });
})().catch((error) => {
  console.error(`demo account: ${error.message}`);
  process.exit(1);
});
