// A component wrapper that re-renders only when a prop changes identity,
// so that one job's progress re-renders one card out of hundreds.
import { Component, type ComponentChild, type FunctionComponent } from "preact";

function shallowEqual(a: Record<string, unknown>, b: Record<string, unknown>): boolean {
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((key) => Object.is(a[key], b[key]));
}

export function memo<P extends object>(render: FunctionComponent<P>): FunctionComponent<P> {
  class Memoised extends Component<P> {
    override shouldComponentUpdate(next: P): boolean {
      return !shallowEqual(this.props as Record<string, unknown>, next as Record<string, unknown>);
    }
    override render(props: P): ComponentChild {
      return render(props);
    }
  }
  (Memoised as unknown as { displayName: string }).displayName = `memo(${render.name})`;
  return Memoised as unknown as FunctionComponent<P>;
}
