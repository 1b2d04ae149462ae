"""Runs the package's tests for CTest: exit 77 (skipped) when pytest is
missing or every test skipped, so that CTest shows a skip, not a pass."""

import sys

try:
    import pytest
except ImportError:
    print("SKIP: pytest is not installed (Debian: python3-pytest)")
    sys.exit(77)

SKIPPED = 77


class Outcomes:
    def __init__(self) -> None:
        self.ran = 0

    def pytest_runtest_logreport(self, report) -> None:
        if report.when == "call" and not report.skipped:
            self.ran += 1


outcomes = Outcomes()
# -rs lists each skipped test with its reason. No tests collected (pytest's
# exit code 5) stays a failure: a test file that stopped collecting has
# nothing to say for the package.
code = pytest.main(["-rs", "-p", "no:cacheprovider", *sys.argv[1:]], plugins=[outcomes])
if code == 0 and outcomes.ran == 0:
    sys.exit(SKIPPED)
sys.exit(code)
