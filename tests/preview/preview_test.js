// ombrel preview in headless chromium: every picture the page shows is the PNG that
// `ombrel render` writes for the same settings; a broken edit keeps the last picture;
// the server answers only with its token, only on loopback, and ends cleanly on SIGINT.
// Usage: node preview_test.js OMBREL CHROMIUM
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { spawn, spawnSync, execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const puppeteer = require("puppeteer-core");

const ombrel = path.resolve(process.argv[2]), chromium = process.argv[3];
const wait = { timeout: 30000 };

const script = [
  "src = TestPattern(640, 360, 30)",
  "th = Slider(\"th\", 24, 0, 255)",
  "mask = src.om_edge(\"sobel\", th, th * 2)",
  "mask",
  "",
].join("\n");

// The first line the server prints is its address.
function startPreview(dir) {
  const child = spawn(ombrel, ["preview", "mask.om"], { cwd: dir, stdio: ["ignore", "pipe", "pipe"] });
  let stderr = "";
  child.stderr.on("data", d => (stderr += d));
  const exited = new Promise(resolve => child.on("exit", (code, signal) => resolve({ code, signal, stderr: () => stderr })));
  const address = new Promise((resolve, reject) => {
    let out = "";
    child.stdout.on("data", d => {
      out += d;
      if (out.includes("\n")) resolve(out.split("\n")[0]);
    });
    exited.then(r => reject(new Error("ombrel preview ended before it printed its address: " + r.stderr())));
  });
  return { child, address, exited };
}

// `ombrel render` of a command the page gives (its first line), run where the preview runs.
function render(dir, words) {
  const out = path.join(dir, "out.png");
  const args = words.slice(2);
  const o = args.indexOf("-o");
  args[o + 1] = out;
  execFileSync(ombrel, ["render", ...args], { cwd: dir, stdio: ["ignore", "ignore", "inherit"] });
  return fs.readFileSync(out);
}

function commandWords(text) {
  // The page quotes only words that need it; these settings need none.
  return text.split("\n")[0].split(" ");
}

test("ombrel preview", async t => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "ombrel-preview-"));
  fs.writeFileSync(path.join(dir, "mask.om"), script);
  const preview = startPreview(dir);
  const url = await preview.address;
  const port = Number(new URL(url).port);
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir: fs.mkdtempSync(path.join(os.tmpdir(), "ombrel-chromium-")),
    args: ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync", ...(process.getuid() === 0 ? ["--no-sandbox"] : [])],
  });
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 720 });
    // After the page has drawn again and has nothing left to fetch: the addresses of the
    // pictures it drew (the clip, then the mask and the before picture when shown).
    const settled = async drawnBefore => {
      await page.waitForFunction(n => { const p = window.ombrelPreview; return p.idle && (p.drawn > n || p.error); },
                                 wait, drawnBefore);
      assert.equal(await page.evaluate(() => window.ombrelPreview.error), "");
      return page.evaluate(() => window.ombrelPreview.shown.map(u => new URL(u, location.href).href));
    };
    // The PNG file the page decoded for its k-th picture.
    const shownFile = async k => Buffer.from(await page.evaluate(i => window.ombrelPreview.shownFile(i), k), "base64");
    const drawn = () => page.evaluate(() => window.ombrelPreview.drawn);
    const command = async () => commandWords(await page.evaluate(() => window.ombrelPreview.command()));

    await t.test("the first picture is the script's value at frame 0, as render writes it", async () => {
      await page.goto(url);
      const [shown] = await settled(0);
      const words = await command();
      assert.deepEqual(words.slice(0, 3), ["ombrel", "render", "mask.om"]);
      assert.ok(words.includes("th=24"), words.join(" "));
      assert.ok((await shownFile(0)).equals(render(dir, words)));
    });

    await t.test("moving the slider renders the new value", async () => {
      const before = await drawn();
      const box = await (await page.$("#slider-th")).boundingBox();
      await page.mouse.click(box.x + box.width * 0.3, box.y + box.height / 2); // off the thumb at 24
      const [shown] = await settled(before);
      const value = await page.$eval("#number-th", e => e.value);
      assert.notEqual(value, "24");
      assert.match(shown, new RegExp("v\\.th=" + value + "(&|$)"));
      const words = await command();
      assert.ok(words.includes("th=" + value), words.join(" "));
      assert.ok((await shownFile(0)).equals(render(dir, words)));
      const avisynth = await page.evaluate(() => window.ombrelPreview.command());
      assert.match(avisynth, new RegExp("^th = " + value + "$", "m"));
    });

    await t.test("arrow keys step the frames", async () => {
      await page.click("#picture");
      for (let k = 0; k < 3; ++k) {
        const before = await drawn();
        await page.keyboard.press("ArrowRight");
        await settled(before);
      }
      const before = await drawn();
      await page.keyboard.press("PageDown");
      const [shown] = await settled(before);
      assert.equal(await page.$eval("#frameNumber", e => e.value), "13");
      const words = await command();
      assert.deepEqual(words.slice(words.indexOf("--frame"), words.indexOf("--frame") + 2), ["--frame", "13"]);
      assert.ok((await shownFile(0)).equals(render(dir, words)));
    });

    await t.test("the overlay tints the chosen clip where the mask is set", async () => {
      let before = await drawn();
      await page.select("#clip", "src");
      await settled(before);
      before = await drawn();
      await page.click("#overlayOn");
      const [base, mask] = await settled(before);
      const words = await command();
      assert.deepEqual(words.slice(words.indexOf("--clip"), words.indexOf("--clip") + 2), ["--clip", "src"]);
      assert.ok((await shownFile(0)).equals(render(dir, words)));
      const maskWords = words.map(w => (w === "src" ? "mask" : w)).concat(["--plane", "Y"]);
      assert.ok((await shownFile(1)).equals(render(dir, maskWords)));
      // Where the mask is highest, the canvas is the clip moved toward the tint by 60 % of the mask.
      const seen = await page.evaluate(async (baseUrl, maskUrl) => {
        const pixels = async u => {
          const b = await createImageBitmap(await (await fetch(u)).blob());
          const c = new OffscreenCanvas(b.width, b.height), x = c.getContext("2d");
          x.drawImage(b, 0, 0);
          return x.getImageData(0, 0, b.width, b.height).data;
        };
        const m = await pixels(maskUrl), s = await pixels(baseUrl);
        const shown = document.getElementById("picture").getContext("2d").getImageData(0, 0, 640, 360).data;
        let i = 0;
        for (let k = 0; k < m.length; k += 4) if (m[k] > m[i]) i = k;
        return { mask: m[i], source: [...s.slice(i, i + 3)], shown: [...shown.slice(i, i + 3)] };
      }, base, mask);
      assert.ok(seen.mask > 0, "the mask has a set sample");
      const tint = [255, 32, 32], a = 0.6 * seen.mask / 255;
      seen.shown.forEach((v, c) => assert.ok(Math.abs(v - (seen.source[c] + (tint[c] - seen.source[c]) * a)) <= 1, JSON.stringify(seen)));
      // With the overlay, the figures are the mask's: those of ombrel stats for that frame.
      const csv = execFileSync(ombrel, ["stats", "mask.om", "--frames", "13", "--csv", "-", ...words.filter(w => w.startsWith("th="))
        .flatMap(w => ["-a", w])], { cwd: dir, encoding: "utf8" }).split("\n")[1].split(",");
      const expected = "frame 13: at 0 " + Number(csv[1]).toFixed(2) + " %, set " + Number(csv[2]).toFixed(2) +
                       " %, at 255 " + Number(csv[3]).toFixed(2) + " %, mean " + Number(csv[4]).toFixed(2);
      assert.equal(await page.$eval("#stats", e => e.textContent), expected);
      if (process.env.OMBREL_PREVIEW_SCREENSHOT) await page.screenshot({ path: process.env.OMBREL_PREVIEW_SCREENSHOT });
    });

    await t.test("the split shows the before clip left of it and the chosen clip right of it", async () => {
      let before = await drawn();
      await page.click("#overlayOn");
      await settled(before);
      before = await drawn();
      await page.select("#clip", "");
      await settled(before);
      before = await drawn();
      await page.click("#splitOn"); // before: src, at the middle
      const [after, left] = await settled(before);
      assert.match(left, /clip=src/);
      const words = await command();
      assert.ok((await shownFile(0)).equals(render(dir, words)));
      assert.ok((await shownFile(1)).equals(render(dir, words.concat(["--clip", "src"]))));
      const seen = await page.evaluate(async (afterUrl, leftUrl) => {
        const pixels = async u => {
          const b = await createImageBitmap(await (await fetch(u)).blob());
          const c = new OffscreenCanvas(b.width, b.height), x = c.getContext("2d");
          x.drawImage(b, 0, 0);
          return x.getImageData(0, 0, b.width, b.height).data;
        };
        const a = await pixels(afterUrl), l = await pixels(leftUrl);
        const shown = document.getElementById("picture").getContext("2d").getImageData(0, 0, 640, 360).data;
        const at = (d, x, y) => [...d.slice((y * 640 + x) * 4, (y * 640 + x) * 4 + 3)];
        const rows = [];
        for (let y = 0; y < 360; y += 7) rows.push({ l: at(l, 100, y), a: at(a, 500, y), shownL: at(shown, 100, y), shownA: at(shown, 500, y) });
        return rows;
      }, after, left);
      for (const r of seen) {
        assert.deepEqual(r.shownL, r.l);
        assert.deepEqual(r.shownA, r.a);
      }
    });

    await t.test("a broken edit shows its place in the script and keeps the last picture", async () => {
      const picture = () => page.$eval("#picture", c => c.toDataURL());
      const kept = await picture();
      const count = await drawn();
      fs.writeFileSync(path.join(dir, "mask.om"), script.replace("th * 2)", "th * 2"));
      await page.waitForFunction(() => document.getElementById("error").textContent.includes("mask.om:3:"), wait);
      assert.equal(await page.$eval("#error", e => getComputedStyle(e).display), "block");
      assert.equal(await drawn(), count);
      assert.equal(await picture(), kept);
      // Mended, it renders again.
      fs.writeFileSync(path.join(dir, "mask.om"), script.replace("th * 2", "th * 3"));
      await page.waitForFunction(n => window.ombrelPreview.idle && window.ombrelPreview.drawn > n, wait, count);
      assert.equal(await page.$eval("#error", e => e.textContent), "");
    });

    await t.test("only the token's address answers, on loopback only", async () => {
      const root = new URL(url);
      for (const wrong of ["/", "/state", "/" + "0".repeat(32) + "/state", root.pathname.slice(0, -2) + "/state"])
        assert.equal((await fetch(new URL(wrong, root))).status, 403, wrong);
      assert.equal((await fetch(url + "state")).status, 200);
      // The listening socket: 127.0.0.1 and nothing else, in IPv4 or IPv6.
      const hex = port.toString(16).toUpperCase().padStart(4, "0");
      const listening = ["/proc/net/tcp", "/proc/net/tcp6"].flatMap(f =>
        fs.readFileSync(f, "utf8").split("\n").slice(1).map(l => l.trim().split(/\s+/))
          .filter(c => c.length > 3 && c[3] === "0A" && c[1].endsWith(":" + hex)).map(c => c[1]));
      assert.deepEqual(listening, ["0100007F:" + hex]);
      // Nothing else may share the port and take some of its requests.
      const second = spawnSync(ombrel, ["preview", "mask.om", "--port", String(port)], { cwd: dir, encoding: "utf8", timeout: 20000 });
      assert.equal(second.status, 1, second.stderr);
      assert.match(second.stderr, new RegExp("^ombrel: cannot listen on 127\\.0\\.0\\.1:" + port + " "));
    });

    await t.test("a request sets only the script's sliders, to numbers in their range", async () => {
      const cases = [
        ["v.src=1", 400, "\"src\" is not a slider of mask.om"],
        ["v.th=abc", 400, "the slider \"th\" needs a number, got \"abc\""],
        ["v.th=300", 422, "mask.om:2:13: Slider: -a th: 300 is outside the range 0 to 255"],
        ["clip=nope", 404, "\"nope\" is not a clip of mask.om"],
        ["n=30", 400, "frame 30 is outside the clip (0 to 29)"],
      ];
      for (const [query, status, message] of cases) {
        const r = await fetch(url + "frame.png?" + query);
        assert.equal(r.status, status, query);
        assert.equal((await r.json()).error, message, query);
      }
    });

    await t.test("a 16-bit 4:4:4 clip and a 16-bit greyscale mask show as render writes them, figures in their scale", async () => {
      // The split off, the source chosen, the overlay on: then the script becomes a deep one.
      let before = await drawn();
      await page.click("#splitOn");
      await settled(before);
      before = await drawn();
      await page.select("#clip", "src");
      await settled(before);
      before = await drawn();
      await page.click("#overlayOn");
      await settled(before);
      before = await drawn();
      fs.writeFileSync(path.join(dir, "mask.om"), [
        "src = TestPattern(320, 180, 30).ConvertToYUV444().ConvertBits(16)",
        "th = Slider(\"th\", 24, 0, 255)",
        "mask = src.ConvertToY().om_edge(\"sobel\", th, th * 2)",
        "mask",
        "",
      ].join("\n"));
      const [base, mask] = await settled(before);
      assert.match(base, /clip=src/);
      const words = await command();
      assert.ok((await shownFile(0)).equals(render(dir, words)));
      const maskWords = words.map(w => (w === "src" ? "mask" : w)).concat(["--plane", "Y"]);
      assert.ok((await shownFile(1)).equals(render(dir, maskWords)));
      // 16-bit PNGs: the picture's bit depth (byte 24 of the file) is 16.
      assert.equal((await shownFile(0))[24], 16);
      assert.equal((await shownFile(1))[24], 16);
      const seen = await page.evaluate(async (baseUrl, maskUrl) => {
        const pixels = async u => {
          const b = await createImageBitmap(await (await fetch(u)).blob());
          const c = new OffscreenCanvas(b.width, b.height), x = c.getContext("2d");
          x.drawImage(b, 0, 0);
          return x.getImageData(0, 0, b.width, b.height).data;
        };
        const m = await pixels(maskUrl), s = await pixels(baseUrl);
        const canvas = document.getElementById("picture");
        const shown = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
        let i = 0;
        for (let k = 0; k < m.length; k += 4) if (m[k] > m[i]) i = k;
        return { width: canvas.width, mask: m[i], source: [...s.slice(i, i + 3)], shown: [...shown.slice(i, i + 3)] };
      }, base, mask);
      assert.equal(seen.width, 320);
      assert.equal(seen.mask, 255, "a full 16-bit mask tints fully");
      const tint = [255, 32, 32], a = 0.6;
      seen.shown.forEach((v, c) => assert.ok(Math.abs(v - (seen.source[c] + (tint[c] - seen.source[c]) * a)) <= 1, JSON.stringify(seen)));
      const frame = await page.$eval("#frameNumber", e => e.value);
      const csv = execFileSync(ombrel, ["stats", "mask.om", "--frames", frame, "--csv", "-", ...words.filter(w => w.startsWith("th="))
        .flatMap(w => ["-a", w])], { cwd: dir, encoding: "utf8" }).split("\n");
      assert.match(csv[0], /,at65535_pct,/);
      const row = csv[1].split(",");
      const expected = "frame " + frame + ": at 0 " + Number(row[1]).toFixed(2) + " %, set " + Number(row[2]).toFixed(2) +
                       " %, at 65535 " + Number(row[3]).toFixed(2) + " %, mean " + Number(row[4]).toFixed(2);
      assert.equal(await page.$eval("#stats", e => e.textContent), expected);
    });

    await t.test("a closed page stops nothing; SIGINT ends the server cleanly", async () => {
      await page.close();
      assert.equal((await fetch(url + "state")).status, 200);
      preview.child.kill("SIGINT");
      const r = await preview.exited;
      assert.equal(r.code, 0, r.stderr());
      assert.match(r.stderr(), /preview ended/);
    });
  } finally {
    await browser.close();
    preview.child.kill("SIGKILL");
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
