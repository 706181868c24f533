// The web build's pages in Debian's Chromium, headless, served from this machine's loopback.
//
//   VGA_WEB_PAGE            the viewer's page (build/web)
//   VGA_KEY_ECHO_PAGE       the page of key_echo, which prints every word GET_KEY returns
//   VGA_DESKTOP_MANDELBROT  the desktop build's viewer: its screenshot is what the page must show
//   VGA_CHROMIUM            the browser (/usr/bin/chromium)
//
// Pictures are compared inside the page: the browser decodes the PNGs (the desktop's screenshot,
// the page's own export, a screenshot of the page) and the test compares RGBA values.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { createServer } from "node:http";
import { mkdtempSync, readFileSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve, sep } from "node:path";
import { chromium } from "playwright-core";

function setting(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (run the test through ctest --preset web)`);
  return value;
}

const VIEWER_PAGE = setting("VGA_WEB_PAGE");
const KEY_ECHO_PAGE = setting("VGA_KEY_ECHO_PAGE");
const DESKTOP_MANDELBROT = setting("VGA_DESKTOP_MANDELBROT");
const CHROMIUM = process.env.VGA_CHROMIUM || "/usr/bin/chromium";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".wasm": "application/wasm",
  ".png": "image/png",
};

// A static server for the pages: /viewer/ and /keys/ are the two pages' directories,
// /reference.png the desktop's screenshot.
function serve(roots, files) {
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
    let file = files[path];
    for (const [prefix, root] of Object.entries(roots)) {
      if (file || !path.startsWith(prefix)) continue;
      const candidate = normalize(join(root, path.slice(prefix.length) || "index.html"));
      if (candidate.startsWith(resolve(root) + sep) && existsSync(candidate)) file = candidate;
    }
    if (!file) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": TYPES[extname(file)] || "application/octet-stream" });
    response.end(readFileSync(file));
  });
  return new Promise((done) => server.listen(0, "127.0.0.1", () => done(server)));
}

// Compares two PNGs inside the page: the numbers of pixels, and of those that differ.
async function comparePngs(page, a, b) {
  return page.evaluate(async ([first, second]) => {
    async function pixels(source) {
      const blob = source.startsWith("/")
        ? await (await fetch(source)).blob()
        : new Blob([Uint8Array.from(atob(source), (c) => c.charCodeAt(0))], { type: "image/png" });
      const bitmap = await createImageBitmap(blob, { colorSpaceConversion: "none" });
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext("2d");
      context.drawImage(bitmap, 0, 0);
      return context.getImageData(0, 0, bitmap.width, bitmap.height);
    }
    const [x, y] = [await pixels(first), await pixels(second)];
    if (x.width !== y.width || x.height !== y.height) {
      return { sizes: [x.width, x.height, y.width, y.height], differing: -1 };
    }
    let differing = 0;
    for (let i = 0; i < x.data.length; i += 4) {
      if (x.data[i] !== y.data[i] || x.data[i + 1] !== y.data[i + 1] ||
          x.data[i + 2] !== y.data[i + 2]) {
        ++differing;
      }
    }
    return { sizes: [x.width, x.height], differing };
  }, [a, b]);
}

// The canvas's pixels as a PNG (base64), exactly as the program put them there.
function canvasPng(page) {
  return page.evaluate(() => document.getElementById("canvas").toDataURL("image/png").split(",")[1]);
}

function runDesktop(environment) {
  return spawnSync(DESKTOP_MANDELBROT, [], {
    env: { PATH: process.env.PATH, VGA_DISPLAY: "headless", ...environment },
    encoding: "utf8",
  });
}

let server;
let browser;
let origin;
let work;

before(async () => {
  work = mkdtempSync(join(tmpdir(), "vga-web-test-"));
  const reference = join(work, "desktop.png");
  const desktop = runDesktop({ VGA_KEYS: "Enter", VGA_SCREENSHOT: reference });
  assert.equal(desktop.status, 0, `the desktop viewer failed: ${desktop.stderr}`);
  server = await serve({ "/viewer/": VIEWER_PAGE, "/keys/": KEY_ECHO_PAGE },
                       { "/reference.png": reference });
  origin = `http://127.0.0.1:${server.address().port}`;
  const args = process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : [];
  // A name for the loopback that is not this machine's own to the browser: plain HTTP there is
  // not a secure context.
  args.push("--host-resolver-rules=MAP insecure.test 127.0.0.1");
  browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

// A fresh page at `address` (on the server, or a whole URL); the page's errors fail the test.
async function open(address, viewport = { width: 1024, height: 768 }, permissions = []) {
  const context = await browser.newContext({ viewport, acceptDownloads: true, permissions });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  // Counts the browser's animation frames while the program draws: a page that the drawing
  // froze would count none before the picture is complete.
  await page.addInitScript(() => {
    window.framesWhileRunning = 0;
    const count = () => {
      if (document.body && document.body.dataset.state === "running") ++window.framesWhileRunning;
      if (!document.body || document.body.dataset.state !== "waiting") requestAnimationFrame(count);
    };
    requestAnimationFrame(count);
  });
  await page.goto(address.startsWith("http") ? address : origin + address);
  return { page, errors, close: () => context.close() };
}

const waitingForKey = (page) => page.waitForSelector('body[data-state="waiting"]');
const endStatus = async (page) => {
  await page.waitForSelector("body[data-status]");
  return page.evaluate(() => document.body.dataset.status);
};

describe("the viewer's page", () => {
  test("shows the desktop build's picture, pixel for pixel, prompt included", async (t) => {
    const { page, errors, close } = await open("/viewer/?scale=1");
    await waitingForKey(page);
    const shown = await comparePngs(page, "/reference.png", await canvasPng(page));
    assert.deepEqual(shown, { sizes: [640, 480], differing: 0 });

    // scale=1: one canvas pixel per CSS pixel, at the page's top-left corner.
    const box = await page.evaluate(() => {
      const r = document.getElementById("canvas").getBoundingClientRect();
      return [r.left, r.top, r.width, r.height];
    });
    assert.deepEqual(box, [0, 0, 640, 480]);
    const screenshot = await page.screenshot({ clip: { x: 0, y: 0, width: 640, height: 480 } });
    const seen = await comparePngs(page, "/reference.png", screenshot.toString("base64"));
    assert.deepEqual(seen, { sizes: [640, 480], differing: 0 });

    assert.ok(await page.evaluate(() => window.framesWhileRunning) > 0,
              "the browser drew no frame while the program drew");
    t.diagnostic(`picture complete ${await page.evaluate(() => document.body.dataset.pictureMs)}` +
                 " ms after the page was opened");
    assert.deepEqual(errors, []);
    await close();
  });

  test("saves the picture as a PNG through the button", async () => {
    const { page, close } = await open("/viewer/?scale=1");
    await waitingForKey(page);
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#save")]);
    assert.match(download.suggestedFilename(), /^mandelbrot-0001\.png$/);
    const saved = readFileSync(await download.path()).toString("base64");
    assert.deepEqual(await comparePngs(page, "/reference.png", saved),
                     { sizes: [640, 480], differing: 0 });
    await close();
  });

  test("without scale, fills the page at the largest whole scale", async () => {
    // The picture area is the page less the 2.5rem bar: 1400 x 1060 CSS pixels, twice 640 x 480.
    const { page, close } = await open("/viewer/?keys=Enter", { width: 1400, height: 1100 });
    await page.waitForSelector('body[data-state="running"], body[data-status]');
    const size = await page.evaluate(() => {
      const r = document.getElementById("canvas").getBoundingClientRect();
      return [r.width / document.getElementById("canvas").width,
              r.height / document.getElementById("canvas").height];
    });
    assert.deepEqual(size, [2, 2]);
    await close();
  });

  for (const [how, address, press] of [
    ["keys=Enter", "/viewer/?keys=Enter&scale=1", null],
    ["the Enter key", "/viewer/?scale=1", (page) => page.keyboard.press("Enter")],
    ["the Enter button", "/viewer/?scale=1", (page) => page.click("#enter")],
  ]) {
    test(`ends with data-status="0" after ${how}, showing the text screen`, async () => {
      const { page, errors, close } = await open(address);
      if (press) {
        await waitingForKey(page);
        await press(page);
      }
      assert.equal(await endStatus(page), "0");
      assert.equal(await page.textContent("#status"), "MANDELBROT ended with exit status 0");
      // The text mode the program went back to, no longer the 640 x 480 picture.
      assert.notDeepEqual(await page.evaluate(() => [canvas.width, canvas.height]), [640, 480]);
      assert.deepEqual(errors, []);
      await close();
    });
  }

  test("shows the program's output: the EGA has no mode 12h", async () => {
    const { page, close } = await open("/viewer/?adapter=ega&scale=1");
    assert.equal(await endStatus(page), "0");
    assert.equal(await page.textContent("#output"), "Couldn't switch to VGA mode\n");
    await close();
  });

  test("an error that leaves the program: the desktop's report, status 1", async () => {
    // A transfer buffer too small for the palette: INIT_VGA raises STORAGE_ERROR.
    const desktop = runDesktop({ VGA_TRANSFER_BUFFER: "16" });
    assert.equal(desktop.status, 1);
    const { page, close } = await open("/viewer/?transfer_buffer=16&scale=1");
    assert.equal(await endStatus(page), "1");
    assert.equal(await page.textContent("#output"), desktop.stdout);
    assert.equal(await page.textContent("#status"), "MANDELBROT ended with exit status 1");
    await close();
  });

  test("a bad setting shows the desktop's message and runs nothing", async () => {
    for (const [address, variable, value] of [
      ["?adapter=cga", "VGA_ADAPTER", "cga"],
      ["?keys=Ctrl%2BQ%20Hyper", "VGA_KEYS", "Ctrl+Q Hyper"],
      ["?transfer_buffer=65537", "VGA_TRANSFER_BUFFER", "65537"],
      ["?start_mode=100h", "VGA_START_MODE", "100h"],
      ["?pace=0", "VGA_PACE", "0"],
    ]) {
      const desktop = runDesktop({ [variable]: value });
      assert.equal(desktop.status, 2);
      const { page, close } = await open("/viewer/" + address);
      assert.equal(await endStatus(page), "2", address);
      assert.equal((await page.textContent("#message")) + "\n", desktop.stderr, address);
      assert.equal(await page.evaluate(() => canvas.hidden), true);
      await close();
    }
    const { page, close } = await open("/viewer/?scale=zero");
    assert.equal(await endStatus(page), "2");
    assert.match(await page.textContent("#message"), /^scale='zero' is not valid/);
    await close();
  });
});

describe("keys typed into the page", () => {
  test("reach GET_KEY as the BIOS's keystroke words, after those of keys=", async () => {
    const { page, errors, close } = await open("/keys/?keys=x%20Ctrl+C&scale=1");
    await waitingForKey(page);
    for (const key of ["KeyA", "Shift+KeyA", "Control+KeyM", "Alt+KeyX", "Digit1", "Shift+Digit1",
                       "Minus", "Space", "Tab", "Shift+Tab", "Escape", "Backspace", "F1", "F10",
                       "ArrowUp", "ArrowLeft", "PageDown", "Delete", "NumpadAdd", "NumpadEnter"]) {
      await page.keyboard.press(key);
    }
    assert.equal(await endStatus(page), "0");
    // Words as INT 16h AH=00h returns them: grey keys and keypad Enter in their standard form.
    const expected = ["2D78", "2E03", "1E61", "1E41", "320D", "2D00", "0231", "0221", "0C2D",
                      "3920", "0F09", "0F00", "011B", "0E08", "3B00", "4400", "4800", "4B00",
                      "5100", "5300", "4E2B", "1C0D"];
    assert.deepEqual((await page.textContent("#output")).trim().split("\n"), expected);
    assert.deepEqual(errors, []);
    await close();
  });

  test("the browser's F11 and F12 stay the browser's; Shift alone types nothing", async () => {
    const { page, close } = await open("/keys/?scale=1");
    await waitingForKey(page);
    for (const key of ["F11", "F12", "Shift", "Control", "KeyB", "Enter"]) {
      await page.keyboard.press(key);
    }
    assert.equal(await endStatus(page), "0");
    assert.deepEqual((await page.textContent("#output")).trim().split("\n"), ["3062", "1C0D"]);
    await close();
  });
});

describe("the page's Copy link", () => {
  // The key echo's words on its output, once it shows `count` of them.
  const words = async (page, count) => {
    await page.waitForFunction((n) => document.getElementById("output").textContent
      .trim().split("\n").length >= n, count);
    return (await page.textContent("#output")).trim().split("\n");
  };

  test("copies the address with keys= holding the keys read, which replays them", async () => {
    const { page, errors, close } =
      await open("/keys/?keys=x%20Ctrl+C&scale=1", undefined, ["clipboard-read", "clipboard-write"]);
    await waitingForKey(page);
    await page.keyboard.press("KeyA");
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("NumpadEnter");
    assert.equal(await endStatus(page), "0");
    const typed = await words(page, 5);
    await page.click("#copy-link");
    await page.waitForFunction(() => document.getElementById("status").textContent
      .startsWith("Link copied"));
    const link = await page.evaluate(() => navigator.clipboard.readText());
    // The names VGA_KEYS takes, keypad Enter as stored (E00Dh), the other parameters kept.
    assert.equal(link, origin + "/keys/?keys=x%20Ctrl%2Bc%20a%20Up%20KP_Enter&scale=1");
    assert.deepEqual(errors, []);
    await close();

    const replayed = await open(link);
    assert.equal(await endStatus(replayed.page), "0");
    assert.deepEqual(await words(replayed.page, 5), typed);
    await replayed.close();
  });

  test("shows the link in a field to select where the clipboard is unavailable", async () => {
    // Plain HTTP on a name other than this machine's own: no secure context, no clipboard.
    const address = `http://insecure.test:${server.address().port}/keys/?scale=1`;
    const { page, errors, close } = await open(address);
    await waitingForKey(page);
    assert.equal(await page.evaluate(() => window.isSecureContext), false);
    await page.keyboard.press("KeyB");
    await words(page, 1);
    await page.click("#copy-link");
    await page.waitForSelector("#link:not([hidden])");
    const shown = await page.evaluate(() => {
      const field = document.getElementById("link");
      return [field.value, document.activeElement === field,
              field.selectionStart, field.selectionEnd];
    });
    const link = address + "&keys=b";
    assert.deepEqual(shown, [link, true, 0, link.length]);
    // Keys pressed in the field stay there: the program reads nothing more.
    await page.keyboard.press("Control+KeyC");
    await page.keyboard.press("Enter");
    await page.waitForTimeout(300);
    assert.equal(await page.evaluate(() => document.body.dataset.state), "waiting");
    assert.deepEqual(await words(page, 1), ["3062"]);
    assert.deepEqual(errors, []);
    await close();
  });
});
