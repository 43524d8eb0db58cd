"""The compiled kernels' cache when several processes fill it at once: numba's
own index of one function keeps every kernel saved side by side, and a batch
of clouds converted in parallel on an empty cache succeeds and leaves a cache
whose every index entry names the kernel of its own signature.

Usage: kernel_cache_lock_test.py SCRIPT ORVANE_TILES SHARED_DATA   (run by the shipped interpreter)
"""

import glob
import multiprocessing
import os
import pickle
import subprocess
import sys
import tempfile
import unittest

SCRIPT, ORVANE_TILES, SHARED = sys.argv[1], sys.argv[2], sys.argv[3]
sys.path.insert(0, os.path.dirname(SCRIPT))
import ov_pointcloud  # noqa: E402

SAVERS = 6


def save_after(barrier, folder, number):
    from numba.core.caching import IndexDataCacheFile

    cache = IndexDataCacheFile(folder, "kernel", "stamp")
    barrier.wait()
    cache.save(("signature", number), ("kernel", number))


def kernels_of(index_path):
    """(signature in the index, signature of the kernel in the file it names)
    for every entry of a numba index."""
    from numba.core import sigutils

    with open(index_path, "rb") as f:
        pickle.load(f)  # numba's version
        _, overloads = pickle.loads(f.read())
    pairs = []
    for key, name in overloads.items():
        with open(os.path.join(os.path.dirname(index_path), name), "rb") as f:
            kernel = pickle.loads(f.read())
        indexed = sigutils.normalize_signature(key[0])[0] if isinstance(key[0], str) else getattr(key[0], "args", key[0])
        pairs.append((tuple(indexed), tuple(kernel[3].args)))
    return pairs


class KernelCache(unittest.TestCase):
    def test_kernels_saved_at_once_are_all_kept(self):
        ov_pointcloud.kernel_cache_saves_one_at_a_time()
        from numba.core.caching import IndexDataCacheFile

        forked = multiprocessing.get_context("fork")
        for attempt in range(10):
            with self.subTest(attempt=attempt), tempfile.TemporaryDirectory() as folder:
                barrier = forked.Barrier(SAVERS)
                savers = [forked.Process(target=save_after, args=(barrier, folder, n)) for n in range(SAVERS)]
                for saver in savers:
                    saver.start()
                for saver in savers:
                    saver.join()
                    self.assertEqual(saver.exitcode, 0)
                cache = IndexDataCacheFile(folder, "kernel", "stamp")
                index = cache._load_index()
                self.assertEqual(sorted(key[1] for key in index), list(range(SAVERS)))
                for key, name in index.items():
                    self.assertEqual(cache._load_data(name), ("kernel", key[1]))

    def test_parallel_batch_on_an_empty_cache(self):
        clouds = [os.path.join(SHARED, "las", name)
                  for name in ("autzen-utm.las", "epsg_4326.las", "append-bug.laz", "1_4_w_evlr.laz")]
        with tempfile.TemporaryDirectory() as folder:
            home, out = os.path.join(folder, "cache"), os.path.join(folder, "out")
            env = dict(os.environ, XDG_CACHE_HOME=home)
            done = subprocess.run([ORVANE_TILES, "convert", "--jobs", "4", "--out", out, *clouds],
                                  capture_output=True, text=True, env=env, timeout=600)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            self.assertEqual(sorted(os.listdir(out)),
                             ["1_4_w_evlr.3tz", "append-bug.3tz", "autzen-utm.3tz", "epsg_4326.3tz"])
            indexes = glob.glob(os.path.join(home, "orvane-tile-converter", "numba", "**", "*.nbi"), recursive=True)
            self.assertTrue(indexes)
            for index in indexes:
                for indexed, kernel in kernels_of(index):
                    self.assertEqual(indexed, kernel, os.path.basename(index))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
