// The web build's pages in Debian's Chromium, headless. The browser's requests are answered from
// the files by the test itself (Playwright's routes), so no server listens and nothing goes
// through a network: the tests run the same where the network, the loopback included, is cut.
//
//   VGA_WEB_PAGE            the programs' page (build/web): the viewer, vga_demo, the explorer
//   VGA_KEY_ECHO_PAGE       the page of key_echo, which prints every word GET_KEY returns
//   VGA_MOUSE_ECHO_PAGE     the page of mouse_echo, which prints the presses and releases the
//                           mouse driver reports, and the keys
//   VGA_DESKTOP_MANDELBROT  the desktop build's viewer: its screenshot is what the page must show
//   VGA_DESKTOP_VGA_DEMO, VGA_DESKTOP_MANDELBROT_EXPLORER
//                           the desktop build's examples: their VGA_SCREENSHOTS for the same keys
//                           are what the page must show at each key the program reads
//   VGA_CHROMIUM            the browser (/usr/bin/chromium)
//   VGA_PAGE_PICTURES       a directory for pictures of the page on a phone and on a desktop
//                           (page_phone.png, page_desktop.png), as the README shows them
//
// Pictures are compared inside the page: the browser decodes the PNGs (the desktop's screenshot,
// the page's own export, a screenshot of the page) and the test compares RGBA values. A picture
// shown at a size that is not whole pixels is compared with the mean over each shown pixel's
// area of the picture, as the test computes it.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, mkdirSync, readFileSync, rmSync, existsSync, writeFileSync } from "node:fs";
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
const MOUSE_ECHO_PAGE = setting("VGA_MOUSE_ECHO_PAGE");
const DESKTOP_MANDELBROT = setting("VGA_DESKTOP_MANDELBROT");
const DESKTOP_VGA_DEMO = setting("VGA_DESKTOP_VGA_DEMO");
const DESKTOP_MANDELBROT_EXPLORER = setting("VGA_DESKTOP_MANDELBROT_EXPLORER");
const CHROMIUM = process.env.VGA_CHROMIUM || "/usr/bin/chromium";
const PICTURES = process.env.VGA_PAGE_PICTURES;

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".wasm": "application/wasm",
  ".png": "image/png",
};

// The pages' files, for every request of a browser context: /viewer/, /keys/ and /mouse/ are the
// pages' directories, /reference.png the desktop's screenshot.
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
// With `area`, the second is the first shown at its own size: each of its pixels must be the
// first's mean over the area it covers, within one in each channel (the program rounds in fixed
// point); `ink` then counts too the first's pixels brighter than black (16 in a channel) in rows
// `ink[0]` to `ink[1]`, and of those the ones whose centre falls in a shown pixel that is not
// (where a row or column of the first dropped out of the second).
async function comparePngs(page, a, b, { scale = 1, area = false, ink = null, crop = null } = {}) {
  return page.evaluate(async ([first, second, scale, area, ink, crop]) => {
    async function pixels(source, scale, crop) {
      const blob = source.startsWith("/")
        ? await (await fetch(source)).blob()
        : new Blob([Uint8Array.from(atob(source), (c) => c.charCodeAt(0))], { type: "image/png" });
      const bitmap = await createImageBitmap(blob, { colorSpaceConversion: "none" });
      const canvas = new OffscreenCanvas(bitmap.width * scale, bitmap.height * scale);
      const context = canvas.getContext("2d");
      context.imageSmoothingEnabled = false;
      context.drawImage(bitmap, 0, 0, canvas.width, canvas.height);
      const [left, top, width, height] = crop || [0, 0, canvas.width, canvas.height];
      return context.getImageData(left, top, width, height);
    }
    const [x, y] = [await pixels(first, scale), await pixels(second, 1, crop)];
    const rgb = (data, i) => (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    if (area) {
      const sx = x.width / y.width, sy = x.height / y.height;
      let differing = 0;
      for (let o = 0; o < y.height; ++o) {
        for (let i = 0; i < y.width; ++i) {
          const sums = [0, 0, 0];
          for (let v = Math.floor(o * sy); v < Math.min(x.height, (o + 1) * sy); ++v) {
            const dy = Math.min(v + 1, (o + 1) * sy) - Math.max(v, o * sy);
            for (let u = Math.floor(i * sx); u < Math.min(x.width, (i + 1) * sx); ++u) {
              const dx = Math.min(u + 1, (i + 1) * sx) - Math.max(u, i * sx);
              for (let c = 0; c < 3; ++c) sums[c] += dx * dy * x.data[4 * (v * x.width + u) + c];
            }
          }
          const at = 4 * (o * y.width + i);
          if (sums.some((sum, c) => Math.abs(sum / (sx * sy) - y.data[at + c]) > 1)) ++differing;
        }
      }
      const result = { sizes: [y.width, y.height], differing };
      if (ink) {
        const lit = (data, width, px, py) => {
          const at = 4 * (py * width + px);
          return Math.max(data[at], data[at + 1], data[at + 2]) >= 16;
        };
        result.inked = 0;
        result.lost = 0;
        for (let v = ink[0]; v <= ink[1]; ++v) {
          for (let u = 0; u < x.width; ++u) {
            if (!lit(x.data, x.width, u, v)) continue;
            ++result.inked;
            const i = Math.floor((u + 0.5) / sx), o = Math.floor((v + 0.5) / sy);
            if (!lit(y.data, y.width, i, o)) ++result.lost;
          }
        }
      }
      return result;
    }
    if (x.width !== y.width || x.height !== y.height) {
      return { sizes: [x.width, x.height, y.width, y.height], differing: -1 };
    }
    let differing = 0;
    for (let i = 0; i < x.data.length; i += 4) differing += rgb(x.data, i) === rgb(y.data, i) ? 0 : 1;
    return { sizes: [x.width, x.height], differing };
  }, [a, b, scale, area, ink, crop]);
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
// The explorer's colour cycling (c) runs by the clock, which no two runs share; h shows the help,
// which the next key takes away.
const EXPLORER_KEYS = ["KP_Add", "KP_Add", "Left", "KP_Add", "Down", "KP_Subtract", "Page_Up",
                       "Page_Down", "Up", "Right", "bracketright", "bracketleft", "h", "Left", "v",
                       "Home", "Escape"];

// The origin the pages are at: the loopback's, a secure context to the browser.
const origin = "http://127.0.0.1:8080";
let roots;
let files;
let browser;
let work;

before(async () => {
  work = mkdtempSync(join(tmpdir(), "vga-web-test-"));
  if (PICTURES) mkdirSync(PICTURES, { recursive: true });
  const reference = join(work, "desktop.png");
  const desktop = runDesktop({ VGA_KEYS: "Enter", VGA_SCREENSHOT: reference });
  assert.equal(desktop.status, 0, `the desktop viewer failed: ${desktop.stderr}`);
  // The examples' screens at each key they read, as the desktop build shows them.
  roots = { "/viewer/": VIEWER_PAGE, "/keys/": KEY_ECHO_PAGE, "/mouse/": MOUSE_ECHO_PAGE };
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
  // Gone when the page loads again.
  await page.evaluate(() => { window.sameLoad = true; });
  return { page, errors, close: () => context.close() };
}

const notReloaded = (page) => page.evaluate(() => window.sameLoad === true);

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

  test("with an empty scale, fills the page at the largest whole scale, in 4:3", async () => {
    // The picture area is the page less the bar: twice 640 x 480 fits in 1500 x 1200, three
    // times does not.
    const { page, close } = await open("/viewer/?scale=", { width: 1500, height: 1200 });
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
    ["the Enter button", "/viewer/?scale=1", (page) => page.click(onPageKey("Enter"))],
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

  test("a bad setting shows the desktop's message in the page's words and runs nothing",
       async () => {
    for (const [address, variable, value, parameter] of [
      ["?adapter=cga", "VGA_ADAPTER", "cga", "adapter"],
      ["?keys=Ctrl%2BQ%20Hyper", "VGA_KEYS", "Ctrl+Q Hyper", "keys"],
      ["?transfer_buffer=65537", "VGA_TRANSFER_BUFFER", "65537", "transfer_buffer"],
      ["?start_mode=100h", "VGA_START_MODE", "100h", "start_mode"],
      ["?pace=0", "VGA_PACE", "0", "pace"],
      ["?pace=fast", "VGA_PACE", "fast", "pace"],
    ]) {
      const desktop = runDesktop({ [variable]: value });
      assert.equal(desktop.status, 2);
      assert.ok(desktop.stderr.startsWith(variable), desktop.stderr);
      const { page, close } = await open("/viewer/" + address);
      assert.equal(await endStatus(page), "2", address);
      // The same message, naming the address's parameter where the desktop names its variable.
      const shown = await page.textContent("#message");
      assert.equal(shown + "\n", parameter + desktop.stderr.slice(variable.length), address);
      assert.ok(!shown.includes("VGA_"), shown);
      assert.equal(await page.evaluate(() => canvas.hidden && picture.hidden), true);
      await close();
    }
    for (const [address, start] of [
      ["?scale=zero", "scale='zero' is not valid"],
      // A parameter given twice, once escaped: the page reads its address one way.
      ["?program=mandelbrot_explorer&keys=Right&k%65ys=", "keys= is given twice in the address"],
    ]) {
      const { page, close } = await open("/viewer/" + address);
      assert.equal(await endStatus(page), "2", address);
      assert.ok((await page.textContent("#message")).startsWith(start), address);
      await close();
    }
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
     ["Left", "Up", "Down", "Right", "KP_Add", "KP_Subtract", "Page_Up", "Page_Down",
      "bracketright", "bracketleft", "c", "v", "Home", "h", "Escape"]],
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

  test("the selector runs each program, keeping the other settings, without a reload",
       async () => {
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
    await page.click(onPageKey("Enter"));
    assert.equal(await endStatus(page), "0");
    assert.ok(await notReloaded(page), "the page was loaded again");
    assert.deepEqual(errors, []);
    await close();
  });

  test("a program that ended runs again, or another runs, without a reload", async () => {
    const { page, errors, close } = await open("/viewer/?scale=1&pace=max");
    await waitedFor(page, 1);
    await page.keyboard.press("Enter");
    assert.equal(await endStatus(page), "0");
    assert.equal(await page.isVisible("#again"), true);
    await page.click("#again");
    // The same address, the viewer from the start: its picture again, waiting for Enter.
    await waitedFor(page, 2);
    assert.equal(await page.evaluate(() => "status" in document.body.dataset), false);
    assert.equal(await page.isVisible("#again"), false);
    assert.equal(page.url(), origin + "/viewer/?scale=1&pace=max");
    assert.deepEqual(await comparePngs(page, "/reference.png", await canvasPng(page)),
                     { sizes: [640, 480], differing: 0 });
    await page.click(onPageKey("Enter"));
    assert.equal(await endStatus(page), "0");
    assert.equal(await page.textContent("#status"), "MANDELBROT ended with exit status 0");
    // Another program after the end, the other parameters kept.
    await page.selectOption("#program", "vga_demo");
    await waitedFor(page, 3);
    assert.equal(page.url(), origin + "/viewer/?program=vga_demo&scale=1&pace=max");
    assert.equal(await page.title(), "VGA_DEMO");
    assert.deepEqual(await comparePngs(page, "/desktop/vga_demo/key-0001.png",
                                       await canvasPng(page)),
                     { sizes: [640, 480], differing: 0 });
    assert.deepEqual(await page.$$eval("#keys button", (buttons) =>
      buttons.map((button) => button.dataset.name)),
                     ["space", "Left", "Up", "Down", "Right", "Escape"]);
    await page.click(onPageKey("Escape"));
    assert.equal(await endStatus(page), "0");
    // Back to the viewer's address: the viewer again.
    await page.goBack();
    await waitedFor(page, 4);
    assert.equal(await page.title(), "MANDELBROT");
    assert.ok(await notReloaded(page), "the page was loaded again");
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
  // The shown picture's box in CSS pixels (the canvas with the picture's own pixels where the
  // page shows whole pixels, the resampled one elsewhere), the frame's size, and how many points
  // of a grid over the box (its edge rows and columns included) show anything but the picture:
  // covered by something else on the page, or outside the window. The browser rounds a point to
  // whole CSS pixels, so the edge points lie a quarter of a pixel inside.
  // Measured once the page has laid itself out again (two animation frames: the resize
  // observers' callbacks have run), with the picture's rectangle in device pixels.
  function picture(page) {
    return page.evaluate(async () => {
      await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      const shown = document.querySelector("#screen canvas:not([hidden])");
      const r = shown.getBoundingClientRect();
      const ratio = window.devicePixelRatio;
      const device = [Math.round(r.left * ratio), Math.round(r.top * ratio),
                      shown.id === "picture" ? shown.width : Math.round(r.width * ratio),
                      shown.id === "picture" ? shown.height : Math.round(r.height * ratio)];
      let hidden = 0;
      for (let i = 0; i <= 64; ++i) {
        for (let j = 0; j <= 64; ++j) {
          const x = r.left + 0.25 + (r.width - 1) * i / 64;
          const y = r.top + 0.25 + (r.height - 1) * j / 64;
          if (document.elementFromPoint(x, y) !== shown) ++hidden;
        }
      }
      return { box: [r.left, r.top, r.width, r.height], frame: [canvas.width, canvas.height],
               hidden, resampled: shown.id === "picture", device,
               room: ["clientWidth", "clientHeight"].map((side) =>
                 document.getElementById("screen")[side]) };
    });
  }

  // The page as the browser shows it (in device pixels), as a PNG in base64: for `crop`, the
  // picture's `device` rectangle.
  async function shown(page) {
    return (await page.screenshot()).toString("base64");
  }

  // 4:3, and as large as the room one way, to the page's steps of device pixels (3 at three
  // device pixels a CSS pixel: the page's layout counts in 1/64 CSS pixels).
  function fitted(box, room, ratio) {
    const [, , width, height] = box;
    const step = ratio === 3 ? 3 : 1;
    assert.ok(Math.abs(width * 3 - height * 4) * ratio <= 4 * step,
              `${width} x ${height} is not 4:3`);
    assert.ok(Math.abs(width - room[0]) * ratio < step + 1 ||
              Math.abs(height - room[1]) * ratio < step + 1,
              `${width} x ${height} fills neither way of ${room}`);
  }

  // Upright, fitted to the width; on its side, with the bar beside the picture, to the height.
  for (const [width, height, deviceScaleFactor] of [[390, 844, 1], [390, 844, 3], [844, 390, 1]]) {
    test(`on a phone, ${width} x ${height} at ${deviceScaleFactor} device pixels a CSS pixel:` +
         " fitted, 4:3, resampled so that every row shows, its keys tapped", async () => {
      const { page, errors, close } = await open("/viewer/?program=mandelbrot_explorer",
                                                 { width, height },
                                                 { deviceScaleFactor, hasTouch: true });
      const first = "/desktop/mandelbrot_explorer/key-0001.png";
      await waitedFor(page, 1);
      const { box, hidden, resampled, room, device } = await picture(page);
      fitted(box, room, deviceScaleFactor);
      if (width < height) assert.deepEqual([box[0], box[2]], [0, 390]);
      else assert.ok(box[3] > 380 && box[2] > 500, `only ${box[2]} x ${box[3]}`);
      assert.ok(box[0] >= 0 && box[0] + box[2] <= width, `the picture's columns ${box[0]}-`);
      assert.ok(box[1] >= 0 && box[1] + box[3] <= height, `the picture's rows ${box[1]}-`);
      assert.equal(hidden, 0);
      assert.equal(resampled, true);
      const frame = await canvasPng(page);
      assert.deepEqual(await comparePngs(page, first, frame), { sizes: [640, 480], differing: 0 });
      // Every shown pixel the picture's mean over its area; and every pixel of the status row's
      // text, rows 464 to 479 (its minus signs one row tall), leaves ink where it is shown.
      const seen = await comparePngs(page, frame, await shown(page),
                                     { area: true, ink: [464, 479], crop: device });
      assert.deepEqual([seen.sizes[0], seen.differing, seen.lost], [device[2], 0, 0]);
      assert.ok(seen.inked > 500, `${seen.inked} pixels of text`);
      if (PICTURES && deviceScaleFactor === 3) {
        writeFileSync(join(PICTURES, "page_phone.png"), await page.screenshot({ scale: "css" }));
      }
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

  test("on a touch screen the keys are 44 x 44 CSS pixels or more, with their meaning beside" +
       " them, and a line says what the page is", async () => {
    const { page, errors, close } = await open("/viewer/?program=mandelbrot_explorer",
                                               { width: 390, height: 844 },
                                               { hasTouch: true, isMobile: true });
    await waitedFor(page, 1);
    const keys = await page.$$eval("#keys .key", (keys) => keys.map((key) => {
      const button = key.querySelector("button").getBoundingClientRect();
      const meaning = key.querySelector(".meaning");
      const beside = meaning.getBoundingClientRect();
      return [key.querySelector("button").dataset.name, meaning.textContent,
              button.width, button.height, beside.width > 0 && beside.height > 0,
              Math.abs(beside.top + beside.height / 2 - button.top - button.height / 2) < 8 &&
                beside.left >= button.right && beside.left - button.right < 16];
    }));
    assert.deepEqual(keys.map(([name, meaning]) => [name, meaning]), [
      ["Left", "move left"], ["Up", "move up"], ["Down", "move down"], ["Right", "move right"],
      ["KP_Add", "zoom in"], ["KP_Subtract", "zoom out"], ["Page_Up", "zoom in"],
      ["Page_Down", "zoom out"], ["bracketright", "more iterations"],
      ["bracketleft", "fewer iterations"], ["c", "cycle the colours"], ["v", "write the view"],
      ["Home", "first view"], ["h", "help"], ["Escape", "end"]]);
    for (const [name, , width, height, visible, nextTo] of keys) {
      assert.ok(width >= 44 && height >= 44, `${name}: ${width} x ${height}`);
      assert.ok(visible && nextTo, `${name}'s meaning is not shown beside it`);
    }
    // The page's other controls too.
    for (const control of await page.$$("#bar button:not([hidden]), #bar select:not([hidden])")) {
      const { width, height } = await control.boundingBox();
      assert.ok(width >= 44 && height >= 44, `${await control.textContent()}: ${width} x ${height}`);
    }
    const about = await page.textContent("#about");
    assert.match(about, /^MANDELBROT_EXPLORER: the Mandelbrot set at any window.*modelled in this page\.$/s);
    assert.equal(await page.isVisible("#about"), true);
    // And the picture is whole above them.
    assert.equal((await picture(page)).hidden, 0);
    assert.deepEqual(errors, []);
    await close();
  });

  test("at 640 x 480 with scale=1: the whole picture in the window, the bar below it", async () => {
    const { page, errors, close } = await open("/viewer/?scale=1", { width: 640, height: 480 });
    await waitingForKey(page);
    const { box, hidden, device } = await picture(page);
    assert.deepEqual(box, [0, 0, 640, 480]);
    assert.equal(hidden, 0);
    // The prompt's rows included: nothing lies over them.
    assert.deepEqual(await comparePngs(page, "/reference.png", await shown(page), { crop: device }),
                     { sizes: [640, 480], differing: 0 });
    const bar = await page.evaluate(() => document.getElementById("bar").getBoundingClientRect().top);
    assert.ok(bar >= 480, `the bar starts at ${bar}`);
    assert.deepEqual(errors, []);
    await close();
  });

  test("at 1920 x 1080 in whole pixels: twice the picture's size, centred, each pixel 2 x 2",
       async () => {
    const { page, errors, close } = await open("/viewer/?scale=", { width: 1920, height: 1080 });
    await waitingForKey(page);
    const { box, hidden, device } = await picture(page);
    assert.deepEqual([box[0], box[2], box[3]], [320, 1280, 960]);
    assert.ok(box[1] >= 0 && box[1] + 960 <= 1080, `the picture's rows ${box[1]}-`);
    assert.equal(hidden, 0);
    assert.deepEqual(await comparePngs(page, "/reference.png", await shown(page),
                                       { scale: 2, crop: device }),
                     { sizes: [1280, 960], differing: 0 });
    assert.deepEqual(errors, []);
    await close();
  });

  // Fitted, the default: the picture fills the room one way at any size, each shown pixel the
  // picture's mean over its area; the button (or Shift+F11) switches to whole pixels and back,
  // keeping the choice in the address, without a reload.
  for (const [width, height] of [[1280, 800], [1920, 1080]]) {
    test(`at ${width} x ${height}, fitted, and whole pixels at the button and Shift+F11`,
         async () => {
      const { page, errors, close } = await open("/viewer/?pace=max", { width, height });
      await waitingForKey(page);
      const fit = await picture(page);
      fitted(fit.box, fit.room, 1);
      assert.equal(fit.hidden, 0);
      assert.equal(fit.resampled, true);
      assert.ok(fit.box[2] > 2 * 640 * 0.6, `only ${fit.box[2]} wide`);
      assert.deepEqual(await comparePngs(page, "/reference.png", await shown(page),
                                         { area: true, crop: fit.device }),
                       { sizes: fit.device.slice(2), differing: 0 });
      if (PICTURES && width === 1280) {
        writeFileSync(join(PICTURES, "page_desktop.png"), await page.screenshot());
      }
      // Whole pixels: the largest whole scale that fits.
      for (const press of [() => page.click("#scaling"), () => page.keyboard.press("Shift+F11")]) {
        await press();
        const whole = await picture(page);
        const scale = Math.floor(Math.min(whole.room[0] / 640, whole.room[1] / 480));
        assert.deepEqual([whole.box[2], whole.box[3], whole.resampled],
                         [640 * scale, 480 * scale, false]);
        assert.equal(page.url(), origin + "/viewer/?pace=max&scale=");
        assert.equal(await page.textContent("#scaling"), "Whole pixels");
        assert.deepEqual(await comparePngs(page, "/reference.png", await shown(page),
                                           { scale, crop: whole.device }),
                         { sizes: [640 * scale, 480 * scale], differing: 0 });
        await press();
        assert.deepEqual((await picture(page)).box, fit.box);
        assert.equal(page.url(), origin + "/viewer/?pace=max");
      }
      // The program saw none of it: Enter is the first key it reads.
      await page.keyboard.press("Enter");
      assert.equal(await endStatus(page), "0");
      assert.ok(await notReloaded(page), "the page was loaded again");
      assert.deepEqual(errors, []);
      await close();
    });
  }

  test("scale=fit fits, as the default does", async () => {
    const { page, close } = await open("/viewer/?scale=fit", { width: 1280, height: 800 });
    await waitingForKey(page);
    const { box, room, resampled } = await picture(page);
    fitted(box, room, 1);
    assert.equal(resampled, true);
    await close();
  });
});

describe("the pointer on the page", () => {
  // mouse_echo's lines on the page's output, once the last holds `last`.
  const lines = async (page, last) => {
    await page.waitForFunction((text) => document.getElementById("output").textContent
      .trim().split("\n").includes(text), last);
    return (await page.textContent("#output")).trim().split("\n");
  };

  for (const scale of [1, 2]) {
    test(`a tap on the canvas at scale ${scale} is a press and a release of the left button` +
         " at the tapped pixel", async () => {
      const { page, errors, close } = await open(`/mouse/?scale=${scale}`,
                                                 { width: 1400, height: 1100 }, { hasTouch: true });
      await lines(page, "buttons 2");
      // The middle of picture pixel (100, 50), then of (639, 479), the last one.
      await page.touchscreen.tap(100 * scale + scale / 2, 50 * scale + scale / 2);
      await lines(page, "release left 100 50");
      await page.touchscreen.tap(639 * scale + scale / 2, 479 * scale + scale / 2);
      assert.deepEqual(await lines(page, "release left 639 479"),
                       ["buttons 2", "press left 100 50", "release left 100 50",
                        "press left 639 479", "release left 639 479"]);
      assert.deepEqual(errors, []);
      await close();
    });
  }

  test("a tap on the explorer's picture zooms in by two around the tapped point", async () => {
    const shot = join(work, "explorer-tap");
    mkdirSync(shot);
    const desktop = runDesktop({ VGA_KEYS: "click:400,100 Escape", VGA_SCREENSHOTS: shot },
                               DESKTOP_MANDELBROT_EXPLORER);
    assert.equal(desktop.status, 0, desktop.stderr);
    const { page, errors, close } = await open("/viewer/?program=mandelbrot_explorer&scale=1",
                                               { width: 1024, height: 768 }, { hasTouch: true });
    await waitedFor(page, 1);
    await page.touchscreen.tap(400.5, 100.5);
    await waitedFor(page, 2);
    const expected = readFileSync(join(shot, "key-0001.png")).toString("base64");
    assert.deepEqual(await comparePngs(page, expected, await canvasPng(page)),
                     { sizes: [640, 480], differing: 0 });
    assert.deepEqual(errors, []);
    await close();
  });

  test("the mouse's buttons, a drag, and a link that replays them with the keys", async () => {
    const { page, errors, close } = await open("/mouse/?scale=1", undefined,
                                               { permissions: ["clipboard-read", "clipboard-write"] });
    await lines(page, "buttons 2");
    await page.mouse.click(30.5, 40.5, { button: "right" });
    await lines(page, "release right 30 40");
    await page.mouse.move(10.5, 400.5);
    await page.mouse.down();
    await page.mouse.move(300.5, 20.5, { steps: 5 });
    await page.mouse.up();
    await lines(page, "release left 300 20");
    await page.keyboard.press("KeyA");
    await lines(page, "key 1E61");
    await page.keyboard.press("Enter");
    assert.equal(await endStatus(page), "0");
    const expected = ["buttons 2", "press right 30 40", "release right 30 40", "press left 10 400",
                      "release left 300 20", "key 1E61", "key 1C0D"];
    assert.deepEqual((await page.textContent("#output")).trim().split("\n"), expected);
    await page.click("#copy-link");
    await page.waitForFunction(() => document.getElementById("status").textContent
      .startsWith("Link copied"));
    const link = await page.evaluate(() => navigator.clipboard.readText());
    const keys = decodeURIComponent(new URL(link).searchParams.get("keys"));
    assert.match(keys, /^mouse:\d+,\d+@\d+ .*mouse:30,40\+right@\d+ .*mouse:10,400\+left@\d+ /);
    assert.match(keys, / a@\d+ .*Enter/);
    assert.deepEqual(errors, []);
    await close();

    const replayed = await open(link);
    assert.equal(await endStatus(replayed.page), "0");
    assert.deepEqual((await replayed.page.textContent("#output")).trim().split("\n"), expected);
    await replayed.close();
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
    // keys= spelt with an escape: the link is made of the parameters as the page read them.
    const { page, errors, close } =
      await open("/keys/?k%65ys=x%20Ctrl+C&scale=1", undefined,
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

  test("keeps the explorer's view=, which replays the session from the same place", async () => {
    const { page, errors, close } =
      await open("/viewer/?program=mandelbrot_explorer&view=-0.75,0.1,0.05,256&keys=KP_Add&scale=1",
                 undefined, { permissions: ["clipboard-read", "clipboard-write"] });
    await waitedFor(page, 1);  // keys= is read without waiting
    await page.click(onPageKey("v"));
    await page.waitForFunction(() => document.getElementById("output").textContent
      .includes("VGA_EXPLORER_VIEW="));
    await waitedFor(page, 2);
    await page.click(onPageKey("Right"));
    await waitedFor(page, 3);
    const picture = await canvasPng(page);
    // v wrote the view the keys led to, as the page's view= takes it.
    assert.equal((await page.textContent("#output")).trim(),
                 "VGA_EXPLORER_VIEW=-0.75,0.1,0.025,256");
    await page.click("#copy-link");
    await page.waitForFunction(() => document.getElementById("status").textContent
      .startsWith("Link copied"));
    const link = await page.evaluate(() => navigator.clipboard.readText());
    // The keys typed while the explorer polled carry their points.
    assert.match(link, new RegExp("^" + origin + "/viewer/\\?program=mandelbrot_explorer" +
                                  "&view=-0.75%2C0.1%2C0.05%2C256&keys=KP_Add%20v%40\\d+%20Right%40\\d+" +
                                  "&scale=1$"));
    assert.deepEqual(errors, []);
    await close();

    const opened = await open(link);
    await waitedFor(opened.page, 1);
    assert.deepEqual(await comparePngs(opened.page, picture, await canvasPng(opened.page)),
                     { sizes: [640, 480], differing: 0 });
    await opened.close();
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
