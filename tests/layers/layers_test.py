#!/usr/bin/env python3
"""scripts/layers.py on small source trees: which includes it lets through
and which it refuses, with the files named."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "layers.py"

FLOORS = """# Floors

| Floor | Folders | What | May use |
|---|---|---|---|
| 0 | `src/ground` | helpers | nothing |
| 1 | `src/left`, `src/right` | formats | ground |
| 2 | `src/top` | features | below |
"""


def run(files: dict[str, str]) -> subprocess.CompletedProcess:
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        (root / "docs").mkdir()
        (root / "docs" / "architecture.md").write_text(FLOORS)
        for folder in ("ground", "left", "right", "top"):
            (root / "src" / folder).mkdir(parents=True)
        for name, text in files.items():
            path = root / "src" / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        return subprocess.run([sys.executable, str(SCRIPT), "--root", str(root), "--quiet"],
                              capture_output=True, text=True)


class LayersTest(unittest.TestCase):
    def test_cases(self):
        cases = [
            # (files, expected exit status, words the fault must hold)
            ({"top/a.cpp": '#include "left/b.hpp"\n#include "ground/c.hpp"\n#include "top/a.hpp"\n',
              "left/b.hpp": '#include "ground/c.hpp"\n#include <vector>\n'}, 0, None),
            ({"ground/c.cpp": '#include "ground/c.hpp"\n  #  include "top/a.hpp"\n'}, 1,
             "src/ground includes src/top, on a floor above it, in: src/ground/c.cpp"),
            ({"left/b.cpp": '#include "right/d.hpp"\n'}, 1,
             "src/left includes src/right, on the same floor as it, in: src/left/b.cpp"),
            ({"stray/e.cpp": '#include "ground/c.hpp"\n'}, 1, "src/stray has no floor"),
            # A name that is no folder of src/ is a system or library header.
            ({"ground/c.cpp": '#include "nlohmann/json.hpp"\n'}, 0, None),
        ]
        for files, status, fault in cases:
            with self.subTest(files=files):
                result = run(files)
                self.assertEqual(result.returncode, status, result.stderr)
                if fault:
                    self.assertIn(fault, result.stderr)
                else:
                    self.assertEqual(result.stderr, "")


if __name__ == "__main__":
    unittest.main()
