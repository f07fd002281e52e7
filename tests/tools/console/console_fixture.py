"""What both console tests share: a class whose test switch and console run
for all its tests in a fresh root folder, and are stopped, with the folder
removed, when the tests are done or the start fails half way."""

import shutil
import tempfile
import unittest


class ConsoleProcesses(unittest.TestCase):
    ROOT_PREFIX = "console-test-"

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix=cls.ROOT_PREFIX)
        cls.switch = cls.console = None
        try:
            cls.start_all()
        except Exception:
            cls.tearDownClass()
            raise

    @classmethod
    def start_all(cls):
        """Starts cls.switch and cls.console in cls.root."""
        raise NotImplementedError

    @classmethod
    def tearDownClass(cls):
        for p in (cls.console, cls.switch):
            if p:
                p.terminate()
                p.wait(20)
        shutil.rmtree(cls.root, ignore_errors=True)
