// serve.js: a small static server for the browser build's page, on 127.0.0.1
// only. It serves the files at the top of one folder (index.html, page.js,
// blockworld.js, blockworld.wasm; never a subfolder), each with its type
// (.wasm as application/wasm, which streaming compilation needs) and
// "Cache-Control: no-store", so a rebuilt page is never served stale. The page
// is cross-origin isolated (it loads nothing from elsewhere), which gives it a
// clock finer than 0.1 ms for its frame-time figures.
//
//   node serve.js DIR [PORT]     PORT 0 or none: any free port; prints the address
// Also a module: serve(dir, port) resolves to { server, url }.
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.bmp': 'image/bmp',
};

function serve(dir, port = 0) {
  const server = http.createServer((req, res) => {
    let name = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname).slice(1) || 'index.html';
    const type = TYPES[path.extname(name)];
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      res.writeHead(405).end();
      return;
    }
    if (!type || name.includes('/') || name.includes('\\') || name.startsWith('.')) {
      res.writeHead(404).end();
      return;
    }
    fs.readFile(path.join(dir, name), (err, data) => {
      if (err) {
        res.writeHead(404).end();
        return;
      }
      res.writeHead(200, {
        'Content-Type': type, 'Content-Length': data.length, 'Cache-Control': 'no-store',
        'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp',
      });
      res.end(req.method === 'HEAD' ? undefined : data);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve({ server, url: `http://127.0.0.1:${server.address().port}/` }));
  });
}

module.exports = { serve };

if (require.main === module) {
  const [dir, port = '0'] = process.argv.slice(2);
  if (!dir || !/^\d+$/.test(port) || Number(port) > 65535) {
    console.error('usage: node serve.js DIR [PORT]');
    process.exit(2);
  }
  if (!fs.existsSync(path.join(dir, 'index.html'))) {
    console.error(`serve.js: ${dir}: no index.html there (build the page first)`);
    process.exit(1);
  }
  serve(dir, Number(port)).then(({ url }) => {
    console.log(`blockworld in a browser: ${url} (Ctrl-C stops the server)`);
  }, (err) => {
    console.error(`serve.js: cannot listen on 127.0.0.1:${port}: ${err.message}`);
    process.exit(1);
  });
}
