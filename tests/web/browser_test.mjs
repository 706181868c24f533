// The web build's pages in Debian's Chromium, headless. The browser's requests are answered from
// the files by the test itself (Playwright's routes), so no server listens and nothing goes
// through a network: the tests run the same where the network, the loopback included, is cut.
//
//   VGA_WEB_PAGE            the programs' page (build/web): the viewer, vga_demo, the explorer
//   VGA_KEY_ECHO_PAGE       the page of key_echo, which prints every word GET_KEY returns
//   VGA_DESKTOP_MANDELBROT  the desktop build's viewer: its screenshot is what the page must show
//   VGA_DESKTOP_VGA_DEMO, VGA_DESKTOP_MANDELBROT_EXPLORER
//                           the desktop build's examples: their VGA_SCREENSHOTS for the same keys
//                           are what the page must show at each key the program reads
//   VGA_CHROMIUM            the browser (/usr/bin/chromium)
//
// Pictures are compared inside the page: the browser decodes the PNGs (the desktop's screenshot,
// the page's own export, a screenshot of the page) and the test compares RGBA values.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, mkdirSync, readFileSync, rmSync, existsSync } from "node:fs";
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
const DESKTOP_VGA_DEMO = setting("VGA_DESKTOP_VGA_DEMO");
const DESKTOP_MANDELBROT_EXPLORER = setting("VGA_DESKTOP_MANDELBROT_EXPLORER");
const CHROMIUM = process.env.VGA_CHROMIUM || "/usr/bin/chromium";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".wasm": "application/wasm",
  ".png": "image/png",
};

// The pages' files, for every request of a browser context: /viewer/ and /keys/ are the two pages'
// directories, /reference.png the desktop's screenshot.
function serve(context, roots, files) {
  return context.route("**/*", (route) => {
    const path = decodeURIComponent(new URL(route.request().url()).pathname);
    let file = files[path];
    for (const [prefix, root] of Object.entries(roots)) {
      if (file || !path.startsWith(prefix)) continue;
      const candidate = normalize(join(root, path.slice(prefix.length) || "index.html"));
      if (candidate.startsWith(resolve(root) + sep) && existsSync(candidate)) file = candidate;
    }
    if (!file) return route.fulfill({ status: 404 });
    return route.fulfill({
      status: 200,
      contentType: TYPES[extname(file)] || "application/octet-stream",
      body: readFileSync(file),
    });
  });
}

// Compares two PNGs inside the page: the numbers of pixels, and of those that differ. With
// `scale`, the first is enlarged that many times in each direction first, each pixel repeated.
// With `colours`, the second is checked only for colours the first lacks: a picture shown at a
// size that is not a whole multiple has each pixel's colour or another pixel's, never a blend.
async function comparePngs(page, a, b, { scale = 1, colours = false } = {}) {
  return page.evaluate(async ([first, second, scale, colours]) => {
    async function pixels(source, scale) {
      const blob = source.startsWith("/")
        ? await (await fetch(source)).blob()
        : new Blob([Uint8Array.from(atob(source), (c) => c.charCodeAt(0))], { type: "image/png" });
      const bitmap = await createImageBitmap(blob, { colorSpaceConversion: "none" });
      const canvas = new OffscreenCanvas(bitmap.width * scale, bitmap.height * scale);
      const context = canvas.getContext("2d");
      context.imageSmoothingEnabled = false;
      context.drawImage(bitmap, 0, 0, canvas.width, canvas.height);
      return context.getImageData(0, 0, canvas.width, canvas.height);
    }
    const [x, y] = [await pixels(first, scale), await pixels(second, 1)];
    const rgb = (data, i) => (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    if (colours) {
      const known = new Set();
      for (let i = 0; i < x.data.length; i += 4) known.add(rgb(x.data, i));
      let differing = 0;
      for (let i = 0; i < y.data.length; i += 4) differing += known.has(rgb(y.data, i)) ? 0 : 1;
      return { sizes: [y.width, y.height], differing };
    }
    if (x.width !== y.width || x.height !== y.height) {
      return { sizes: [x.width, x.height, y.width, y.height], differing: -1 };
    }
    let differing = 0;
    for (let i = 0; i < x.data.length; i += 4) differing += rgb(x.data, i) === rgb(y.data, i) ? 0 : 1;
    return { sizes: [x.width, x.height], differing };
  }, [a, b, scale, colours]);
}

// The canvas's pixels as a PNG (base64), exactly as the program put them there.
function canvasPng(page) {
  return page.evaluate(() => document.getElementById("canvas").toDataURL("image/png").split(",")[1]);
}

function runDesktop(environment, program = DESKTOP_MANDELBROT) {
  return spawnSync(program, [], {
    env: { PATH: process.env.PATH, VGA_DISPLAY: "headless", ...environment },
    encoding: "utf8",
  });
}

// The examples' keys in the tests, by their names in VGA_KEYS and on the page's keys: every key
// each reads, the demo through all four screens.
const DEMO_KEYS = ["space", "space", "space", "space", "Right", "Down", "Left", "Up", "Escape"];
const EXPLORER_KEYS = ["KP_Add", "KP_Add", "Left", "KP_Add", "Down", "KP_Subtract", "Page_Up",
                       "Page_Down", "Up", "Right", "Home", "Escape"];

// The origin the pages are at: the loopback's, a secure context to the browser.
const origin = "http://127.0.0.1:8080";
let roots;
let files;
let browser;
let work;

before(async () => {
  work = mkdtempSync(join(tmpdir(), "vga-web-test-"));
  const reference = join(work, "desktop.png");
  const desktop = runDesktop({ VGA_KEYS: "Enter", VGA_SCREENSHOT: reference });
  assert.equal(desktop.status, 0, `the desktop viewer failed: ${desktop.stderr}`);
  // The examples' screens at each key they read, as the desktop build shows them.
  roots = { "/viewer/": VIEWER_PAGE, "/keys/": KEY_ECHO_PAGE };
  for (const [name, program, keys] of [["vga_demo", DESKTOP_VGA_DEMO, DEMO_KEYS],
                                       ["mandelbrot_explorer", DESKTOP_MANDELBROT_EXPLORER,
                                        EXPLORER_KEYS]]) {
    const directory = join(work, name);
    mkdirSync(directory);
    const run = runDesktop({ VGA_KEYS: keys.join(" "), VGA_SCREENSHOTS: directory }, program);
    assert.equal(run.status, 0, `the desktop ${name} failed: ${run.stderr}`);
    roots[`/desktop/${name}/`] = directory;
  }
  files = { "/reference.png": reference };
  const args = process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : [];
  browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args });
});

after(async () => {
  if (browser) await browser.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

// A fresh page at `address` (a path at `origin`, or a whole URL); the page's errors fail the test. `device`: more options of the
// browser's context (deviceScaleFactor, hasTouch, permissions).
async function open(address, viewport = { width: 1024, height: 768 }, device = {}) {
  const context = await browser.newContext({ viewport, acceptDownloads: true, ...device });
  await serve(context, roots, files);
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
// Until the program waits for a key for the `count`th time since the page was opened.
const waitedFor = (page, count) => page.waitForFunction(
  (n) => document.body.dataset.state === "waiting" && Number(document.body.dataset.waits) >= n,
  count);
const onPageKey = (name) => `#keys button[data-name="${name}"]`;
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

  test("without scale, fills the page at the largest whole scale, in 4:3", async () => {
    // The picture area is the page less the 2.5rem bar: 1500 x 1160 CSS pixels, twice 640 x 480
    // and less than three times.
    const { page, close } = await open("/viewer/", { width: 1500, height: 1200 });
    const scales = () => page.evaluate(() => {
      const r = document.getElementById("canvas").getBoundingClientRect();
      return [r.width / canvas.width, r.height / canvas.height, canvas.width, canvas.height];
    });
    await waitingForKey(page);
    assert.deepEqual(await scales(), [2, 2, 640, 480]);
    // The text screen the program leaves, 720 x 400, as a 4:3 monitor showed it: twice across
    // (1440 x 1080 fits), and each row 540 / 400 = 1.35 times as tall as a pixel is wide.
    await page.keyboard.press("Enter");
    assert.equal(await endStatus(page), "0");
    const [across, down, width, height] = await scales();
    assert.deepEqual([across, width, height], [2, 720, 400]);
    assert.ok(Math.abs(down - 2 * 1.35) < 1e-9, `rows ${down} times as tall`);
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

describe("the page's programs", () => {
  // Steps through `keys` with `press`, checking the canvas at each wait for a key against the
  // desktop build's screenshot for the same keys, then the end.
  async function stepThrough(page, program, keys, press) {
    for (const [k, key] of keys.entries()) {
      await waitedFor(page, k + 1);
      const shot = `/desktop/${program}/key-${String(k + 1).padStart(4, "0")}.png`;
      assert.deepEqual(await comparePngs(page, shot, await canvasPng(page)),
                       { sizes: [640, 480], differing: 0 }, `${program} before ${key} (${shot})`);
      await press(key);
    }
    assert.equal(await endStatus(page), "0");
    assert.equal(await page.textContent("#status"),
                 `${program.toUpperCase()} ended with exit status 0`);
  }

  for (const [program, keys, shown] of [
    ["vga_demo", DEMO_KEYS, ["space", "Left", "Up", "Down", "Right", "Escape"]],
    ["mandelbrot_explorer", EXPLORER_KEYS,
     ["Left", "Up", "Down", "Right", "KP_Add", "KP_Subtract", "Page_Up", "Page_Down", "Home",
      "Escape"]],
  ]) {
    test(`?program=${program} runs it, and the keys it reads are on the page`, async () => {
      const { page, errors, close } = await open(`/viewer/?program=${program}&scale=1`);
      await waitedFor(page, 1);
      assert.equal(await page.title(), program.toUpperCase());
      assert.equal(await page.inputValue("#program"), program);
      const visible = await page.$$eval("#keys button", (buttons) =>
        buttons.filter((button) => !button.hidden).map((button) => button.dataset.name));
      assert.deepEqual(visible, shown);
      await stepThrough(page, program, keys, (key) => page.click(onPageKey(key)));
      assert.deepEqual(errors, []);
      await close();
    });
  }

  test("the selector runs each program, keeping the other settings", async () => {
    const { page, errors, close } = await open("/viewer/?scale=1&pace=max");
    await waitingForKey(page);
    assert.deepEqual(await page.$$eval("#program option", (options) => options.map((o) => o.value)),
                     ["mandelbrot", "vga_demo", "mandelbrot_explorer"]);
    assert.equal(await page.inputValue("#program"), "mandelbrot");
    for (const [program, picture] of [["vga_demo", "/desktop/vga_demo/key-0001.png"],
                                      ["mandelbrot_explorer",
                                       "/desktop/mandelbrot_explorer/key-0001.png"],
                                      ["mandelbrot", "/reference.png"]]) {
      await Promise.all([page.waitForURL(`**/viewer/?program=${program}&scale=1&pace=max`),
                         page.selectOption("#program", program)]);
      await waitingForKey(page);
      assert.equal(await page.title(), program.toUpperCase());
      assert.deepEqual(await comparePngs(page, picture, await canvasPng(page)),
                       { sizes: [640, 480], differing: 0 }, program);
    }
    await page.click("#enter");
    assert.equal(await endStatus(page), "0");
    assert.deepEqual(errors, []);
    await close();
  });

  test("an unknown program is a bad setting; the selector still offers the others", async () => {
    const takes = " is not valid; it takes mandelbrot (the default), vga_demo or mandelbrot_explorer";
    for (const [address, quoted] of [["?program=viewer", "'viewer'"],
                                     ["?program=%1B%5B2Jx", "'\\x1B[2Jx'"]]) {
      const { page, close } = await open("/viewer/" + address);
      assert.equal(await endStatus(page), "2", address);
      assert.equal(await page.textContent("#message"), "program=" + quoted + takes);
      assert.equal(await page.evaluate(() => canvas.hidden), true);
      assert.equal(await page.isVisible("#program"), true);
      assert.equal(await page.inputValue("#program"), "");
      await close();
    }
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

  test("the on-page keys type what the keyboard's keys type", async () => {
    // A page of one program offers every on-page key and no selector.
    const { page, errors, close } = await open("/keys/?scale=1");
    await waitingForKey(page);
    assert.equal(await page.isVisible("#program"), false);
    const names = await page.$$eval("#keys button", (buttons) =>
      buttons.filter((button) => !button.hidden).map((button) => button.dataset.name));
    assert.deepEqual(names, ["Enter", "space", "Left", "Up", "Down", "Right", "KP_Add",
                             "KP_Subtract", "Page_Up", "Page_Down", "Home", "Escape"]);
    // The same keys on the keyboard, and the words INT 16h AH=00h returns for them.
    const keyboard = ["Space", "ArrowLeft", "ArrowUp", "ArrowDown", "ArrowRight", "NumpadAdd",
                      "NumpadSubtract", "PageUp", "PageDown", "Home", "Escape"];
    const words = ["3920", "4B00", "4800", "5000", "4D00", "4E2B", "4A2D", "4900", "5100", "4700",
                   "011B"];
    for (const key of keyboard) await page.keyboard.press(key);
    for (const name of names.slice(1)) await page.click(onPageKey(name));
    await page.click(onPageKey("Enter"));  // Enter ends key_echo
    assert.equal(await endStatus(page), "0");
    assert.deepEqual((await page.textContent("#output")).trim().split("\n"),
                     [...words, ...words, "1C0D"]);
    assert.equal(await page.isDisabled(onPageKey("Escape")), true);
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

describe("the picture fits the screen", () => {
  // The canvas's box in CSS pixels and its frame's size, and how many points of a grid over the
  // box (its edge rows and columns included) show anything but the canvas: covered by something
  // else on the page, or outside the window. The browser rounds a point to whole CSS pixels, so
  // the edge points lie a quarter of a pixel inside.
  function picture(page) {
    return page.evaluate(() => {
      const canvas = document.getElementById("canvas");
      const r = canvas.getBoundingClientRect();
      let hidden = 0;
      for (let i = 0; i <= 64; ++i) {
        for (let j = 0; j <= 64; ++j) {
          const x = r.left + 0.25 + (r.width - 1) * i / 64;
          const y = r.top + 0.25 + (r.height - 1) * j / 64;
          if (document.elementFromPoint(x, y) !== canvas) ++hidden;
        }
      }
      return { box: [r.left, r.top, r.width, r.height], frame: [canvas.width, canvas.height],
               hidden };
    });
  }

  // The page's picture as the browser shows it (in device pixels), as a PNG in base64.
  async function shown(page, box) {
    const [x, y, width, height] = box;
    return (await page.screenshot({ clip: { x, y, width, height } })).toString("base64");
  }

  for (const deviceScaleFactor of [1, 3]) {
    test(`on a phone, 390 x 844 at ${deviceScaleFactor} device pixels a CSS pixel: scaled down` +
         " to the width, in 4:3, unblended, its keys tapped", async () => {
      const { page, errors, close } = await open("/viewer/?program=mandelbrot_explorer",
                                                 { width: 390, height: 844 },
                                                 { deviceScaleFactor, hasTouch: true });
      const first = "/desktop/mandelbrot_explorer/key-0001.png";
      await waitedFor(page, 1);
      const { box, hidden } = await picture(page);
      assert.deepEqual([box[0], box[2], box[3]], [0, 390, 390 * 3 / 4]);
      assert.ok(box[1] >= 0 && box[1] + box[3] <= 844, `the picture's rows ${box[1]}-`);
      assert.equal(hidden, 0);
      assert.deepEqual(await comparePngs(page, first, await canvasPng(page)),
                       { sizes: [640, 480], differing: 0 });
      const colours = await comparePngs(page, first, await shown(page, box), { colours: true });
      assert.deepEqual([colours.sizes[0], colours.differing], [390 * deviceScaleFactor, 0]);
      // The explorer zooms in with the on-page +, tapped.
      await page.tap(onPageKey("KP_Add"));
      await waitedFor(page, 2);
      assert.deepEqual(await comparePngs(page, "/desktop/mandelbrot_explorer/key-0002.png",
                                         await canvasPng(page)),
                       { sizes: [640, 480], differing: 0 });
      assert.equal((await picture(page)).hidden, 0);
      assert.deepEqual(errors, []);
      await close();
    });
  }

  test("at 640 x 480 with scale=1: the whole picture in the window, the bar below it", async () => {
    const { page, errors, close } = await open("/viewer/?scale=1", { width: 640, height: 480 });
    await waitingForKey(page);
    const { box, hidden } = await picture(page);
    assert.deepEqual(box, [0, 0, 640, 480]);
    assert.equal(hidden, 0);
    // The prompt's rows included: nothing lies over them.
    assert.deepEqual(await comparePngs(page, "/reference.png", await shown(page, box)),
                     { sizes: [640, 480], differing: 0 });
    const bar = await page.evaluate(() => document.getElementById("bar").getBoundingClientRect().top);
    assert.ok(bar >= 480, `the bar starts at ${bar}`);
    assert.deepEqual(errors, []);
    await close();
  });

  test("at 1920 x 1080: twice the picture's size, centred, each pixel 2 x 2", async () => {
    const { page, errors, close } = await open("/viewer/", { width: 1920, height: 1080 });
    await waitingForKey(page);
    const { box, hidden } = await picture(page);
    assert.deepEqual([box[0], box[2], box[3]], [320, 1280, 960]);
    assert.ok(box[1] >= 0 && box[1] + 960 <= 1080, `the picture's rows ${box[1]}-`);
    assert.equal(hidden, 0);
    assert.deepEqual(await comparePngs(page, "/reference.png", await shown(page, box), { scale: 2 }),
                     { sizes: [1280, 960], differing: 0 });
    assert.deepEqual(errors, []);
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
      await open("/keys/?keys=x%20Ctrl+C&scale=1", undefined,
                 { permissions: ["clipboard-read", "clipboard-write"] });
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
    const address = "http://insecure.test:8080/keys/?scale=1";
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
