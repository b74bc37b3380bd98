// Node's built-in URL over the same inputs as bench/url_bench.cpp (every input of the
// web-platform-tests URL data with its base): `URL.parse(input, base).href`.
// Usage: node url_node_bench.js <urltestdata.json> [seconds]
// Prints one JSON line: {"urls_per_second": ..., "ns_per_url": ..., "wall_ns_per_url": ..., "rounds": ...}.
'use strict';
const fs = require('fs');

const file = process.argv[2];
const seconds = Number(process.argv[3] || 3);
const cases = JSON.parse(fs.readFileSync(file, 'utf8'))
  .filter((c) => typeof c === 'object')
  .map((c) => ({ input: c.input, base: typeof c.base === 'string' ? c.base : undefined }));

// URL.parse (Node 20.18+) reports an invalid URL as null; a thrown exception would cost more
// than the parse itself and measure V8's error objects instead.
const parseUrl = typeof URL.parse === 'function'
  ? (input, base) => URL.parse(input, base)
  : (input, base) => { try { return new URL(input, base); } catch (e) { return null; } };

function round() {
  let length = 0;
  for (const c of cases) {
    const url = parseUrl(c.input, c.base);
    if (url !== null) length += url.href.length;
  }
  return length;
}

// Warm up the JIT, then run whole rounds for the given time.
for (let i = 0; i < 200; i++) round();
// Rates are per CPU second (as Google Benchmark's items_per_second are), so that other
// processes on a busy machine do not count against either side.
let rounds = 0;
let sink = 0;
const cpuStart = process.cpuUsage();
const start = process.hrtime.bigint();
const limit = BigInt(Math.round(seconds * 1e9));
let elapsed = 0n;
while (elapsed < limit) {
  sink += round();
  rounds++;
  elapsed = process.hrtime.bigint() - start;
}
const cpu = process.cpuUsage(cpuStart);
const cpuNs = (cpu.user + cpu.system) * 1e3;
const urls = rounds * cases.length;
console.log(JSON.stringify({
  urls_per_second: urls / (cpuNs / 1e9),
  ns_per_url: cpuNs / urls,
  wall_ns_per_url: Number(elapsed) / urls,
  rounds,
  sink: sink > 0,
}));
