"""A cloud whose reader answers "read" only after every node has been
processed (as happens on a busy machine) still becomes a whole tileset.

Run with the point-cloud engine's interpreter:
    python3 late_read_test.py SCRIPT_DIR SAMPLE.las
The reader, a forked worker, waits for the manager (this process) to have
processed every node before it finishes, which puts the two answers in the
order that used to end the run with no points written."""
import os
import sys
import tempfile
import time

script_dir, sample = sys.argv[1], sys.argv[2]
sys.path.insert(0, script_dir)

import ov_pointcloud  # noqa: E402
from py3dtiles.reader import las_reader  # noqa: E402
from py3dtiles.tilers.point.point_message_type import PointWorkerMessageType  # noqa: E402
from py3dtiles.tilers.point.point_tiler import PointTiler  # noqa: E402

with tempfile.TemporaryDirectory() as tmp:
    everything_processed = os.path.join(tmp, "everything-processed")
    process_message = PointTiler.process_message

    def process_and_tell(self, message_type, message):
        process_message(self, message_type, message)
        state = self.state
        if (message_type == PointWorkerMessageType.PROCESSED.value
                and not state.processing_nodes and not state.node_to_process):
            open(everything_processed, "w").close()

    PointTiler.process_message = process_and_tell
    read = las_reader.run

    def read_then_wait(*args, **kwargs):
        yield from read(*args, **kwargs)
        deadline = time.monotonic() + 120
        while not os.path.exists(everything_processed) and time.monotonic() < deadline:
            time.sleep(0.05)

    las_reader.run = read_then_wait

    work = os.path.join(tmp, "work")
    status = ov_pointcloud.convert(sample, work)
    failures = []
    if not os.path.exists(everything_processed):
        failures.append("the reader never waited: every node was processed only after the read")
    if status != 0 or not os.path.exists(os.path.join(work, "tileset", "tileset.json")):
        failures.append("no tileset was written")
    for failure in failures:
        print("FAILED:", failure)
    print("%d passed, %d failed" % (0 if failures else 1, 1 if failures else 0))
    sys.exit(1 if failures else 0)
