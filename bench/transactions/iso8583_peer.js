// Packs and unpacks the purchase request with the npm package iso_8583 (its
// ASCII layout) for N iterations and prints the CPU time per operation as JSON.
// Usage: node iso8583_peer.js N   (NODE_PATH must reach tools/peers/node_modules)
'use strict';
const Iso8583 = require('iso_8583');

const n = Math.max(1, parseInt(process.argv[2] || '10000', 10));
const purchase = {
  0: '0200',
  3: '000000',
  4: '000000120000',
  11: '000123',
  22: '021',
  24: '003',
  25: '00',
  35: '5022291234567890D27121011234567890123',
  41: '12345678',
  42: '000000123456789',
  52: '123456789ABCDEF0',
  62: '000001',
  63: '01234567890123456789012345678901234',
};

function pack() {
  const out = new Iso8583(purchase).getBufferMessage();
  if (!Buffer.isBuffer(out)) throw new Error('pack failed: ' + JSON.stringify(out));
  return out;
}

function unpack(buf) {
  const json = new Iso8583().getIsoJSON(buf, {});
  if (!json || json.error || json[63] !== purchase[63]) throw new Error('unpack failed: ' + JSON.stringify(json));
  return json;
}

// CPU time per operation (user + system, all of node's threads), as the
// other side of the pair is timed by CPU on a machine that may be shared.
function time(fn) {
  const t0 = process.cpuUsage();
  for (let i = 0; i < n; ++i) fn();
  const d = process.cpuUsage(t0);
  return ((d.user + d.system) * 1000) / n;
}

const wire = pack();
unpack(wire);
// Warm the JIT before timing.
for (let i = 0; i < Math.min(n, 2000); ++i) unpack(pack());
const packNs = time(pack);
const unpackNs = time(() => unpack(wire));
const bothNs = time(() => unpack(pack()));
process.stdout.write(JSON.stringify({ iterations: n, bytes: wire.length, packNs, unpackNs, bothNs }) + '\n');
