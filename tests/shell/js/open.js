// shell:open hands web addresses to the desktop's default browser (the test
// driver checks what it received) and refuses everything else.
bridge.ready();
for (const url of ["HTTP://Example.org/a b", "https://example.org/download?from=app#top"]) {
  const r = await rejection("shell:open", { url });
  check(!r.error, `shell:open ${url}: ${r.error && r.error.message}`);
  equal(r.resolved, null, `shell:open ${url} answer`);
}
for (const url of ["file:///etc/passwd", "https://exa mple.org/", "https:/example.org", "data:text/html,x"]) {
  await expectRefusal("shell:open", { url }, `only http and https addresses can be opened: ${url}`, `shell:open ${url}`);
}
return verdict();
