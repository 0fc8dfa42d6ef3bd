// Browser tests of the playground. What leaves and enters the page as files: each format's download as the
// command line writes it, and a file opened, dropped and saved.
//
//   node test/files.test.mjs        (from web/, after npm run build)
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { tmpdir } from "node:os";
import { paste_source, formats, extensions, read_example, run_assemble, settled, set_options, shown, expect_equal, expect_true, expect_same_as_command_line, choose_example, download_by, download, check, run_when_main } from "./helpers.mjs";

const feature = {
  name: "files: downloads, Open, drop and Save",
  async run({ browser, downloads, page }) {
    await check("the download is what assemble -f FORMAT writes, for each format", async () => {
      const cdp = await browser.target().createCDPSession();
      await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads, eventsEnabled: true });
      const source = read_example("example.s");
      await choose_example(page, "example.s");
      for (const format of formats) {
        await set_options(page, { format });
        await settled(page, source);
        const name = await page.$eval("#file-name", (field) => field.value);
        // An example names no file: the image is prog's.
        expect_equal(name, "prog" + extensions[format], `file name for ${format}`);
        const file = await download(page, cdp, downloads);
        expect_equal(file.name, name, `downloaded file name for ${format}`);
        const expected = run_assemble(source, { format });
        expect_true(file.bytes.equals(expected.image), `downloaded ${format} image equals assemble -f ${format}`);
        if (format !== "bin")
          expect_equal((await shown(page)).image, expected.image.toString("utf8"), `shown ${format} image`);
      }
      // A name typed in is the name of the file.
      await page.click("#file-name", { clickCount: 3 });
      await page.keyboard.type("mine.mem");
      await set_options(page, { format: "readmemh" });
      const file = await download(page, cdp, downloads);
      expect_equal(file.name, "mine.mem", "typed file name");
      expect_true(file.bytes.equals(run_assemble(source, { format: "readmemh" }).image), "typed-name download content");
      // A typed name stays through a change of format and of example; an
      // emptied field follows them again.
      await set_options(page, { format: "mif" });
      await choose_example(page, "sum.s");
      expect_equal(await page.$eval("#file-name", (field) => field.value), "mine.mem", "typed name kept");
      await page.click("#file-name", { clickCount: 3 });
      await page.keyboard.press("Backspace");
      await set_options(page, { format: "coe" });
      expect_equal(await page.$eval("#file-name", (field) => field.value), "prog.coe", "name after the field was emptied");
      await set_options(page, {});
      expect_equal(await page.$eval("#file-name", (field) => field.value), "prog.hex", "name follows the format");
      await cdp.detach();
    });

    await check("Open and a dropped file load its bytes as they are; Save downloads the source under its name", async () => {
      const cdp = await browser.target().createCDPSession();
      await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads, eventsEnabled: true });
      const folder = mkdtempSync(join(tmpdir(), "playground-open-"));
      try {
        const opened = "noop\r\nadd $t0, $t1, $t2\rjunk\r\nhalt\n";
        writeFileSync(join(folder, "mine.s"), opened);
        const input = await page.$("#open-file");
        await input.uploadFile(join(folder, "mine.s"));
        await settled(page, opened);
        await expect_same_as_command_line(page, opened, {});
        expect_equal(await page.$eval("#file-name", (field) => field.value), "mine.hex", "image name after the opened file");
        const dropped = "; dropped\r\nhalt\r";
        await page.evaluate((text) => {
          const data = new DataTransfer();
          data.items.add(new File([text], "dropped.s", { type: "text/plain" }));
          const target = window.playground.view.contentDOM;
          const box = target.getBoundingClientRect();
          target.dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true, clientX: box.left + 5, clientY: box.top + 5 }));
        }, dropped);
        await settled(page, dropped);
        await expect_same_as_command_line(page, dropped, {});
        const file = await download_by(page, cdp, downloads, "#save");
        expect_equal(file.name, "dropped.s", "saved name");
        expect_true(file.bytes.equals(Buffer.from(dropped)), "saved bytes are the text's");
        expect_equal((await download(page, cdp, downloads)).name, "dropped.hex", "the image of a dropped file is named after it");
        // A paste over most of the text: the text is no file's any more.
        const pasted = "; pasted over\nhalt\n";
        await paste_source(page, pasted);
        expect_equal(await page.$eval("#file-name", (field) => field.value), "prog.hex", "image name after a paste over the text");
        expect_equal((await download_by(page, cdp, downloads, "#save")).name, "prog.s", "saved name after a paste over the text");
        // A name typed in wins, for Save too.
        await page.click("#file-name", { clickCount: 3 });
        await page.keyboard.type("lab3.hex");
        expect_equal((await download(page, cdp, downloads)).name, "lab3.hex", "typed image name");
        expect_equal((await download_by(page, cdp, downloads, "#save")).name, "lab3.s", "saved under the typed name");
        await page.click("#file-name", { clickCount: 3 });
        await page.keyboard.press("Backspace");
      } finally {
        rmSync(folder, { recursive: true, force: true });
        await cdp.detach();
      }
    });
  },
};

export default feature;
run_when_main(import.meta.url, feature);
