// Runs every case of a URL corpus through node's built-in URL and prints one
// JSON line per case with what node produced; url_node_test.cpp compares
// those lines with our parser.
//
// Corpus lines (blank lines and lines starting with "#" are skipped):
//   ["input"]                 parse without a base
//   ["input", "base"]         parse against a base (base parsed first)
//   {"url": "...", "set": "pathname", "value": "..."}   run one setter
'use strict';
const fs = require('fs');

const parts = (u) => ({
  href: u.href, origin: u.origin, protocol: u.protocol, username: u.username,
  password: u.password, host: u.host, hostname: u.hostname, port: u.port,
  pathname: u.pathname, search: u.search, hash: u.hash,
});

const lines = fs.readFileSync(process.argv[2], 'utf8').split('\n');
lines.forEach((line, index) => {
  if (line.trim() === '' || line.startsWith('#')) return;
  const item = JSON.parse(line);
  const out = { line: index + 1 };
  if (Array.isArray(item)) {
    out.input = item[0];
    if (item.length > 1) out.base = item[1];
    try {
      out.result = parts(item.length > 1 ? new URL(item[0], item[1]) : new URL(item[0]));
    } catch (e) {
      out.result = null;
    }
  } else {
    out.url = item.url;
    out.set = item.set;
    out.value = item.value;
    const u = new URL(item.url);
    u[item.set] = item.value;
    out.result = parts(u);
  }
  process.stdout.write(JSON.stringify(out) + '\n');
});
